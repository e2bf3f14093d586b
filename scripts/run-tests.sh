#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# headless ones on Qt's offscreen platform and the end-to-end suite on a
# virtual X display with real input.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/packages.sh" cmake g++ make ninja-build qt6-base-dev qt6-svg-dev libxcb1-dev zlib1g-dev libgtest-dev libbenchmark-dev \
  fonts-noto-cjk fonts-dejavu-core xvfb xauth xdotool xclip imagemagick librsvg2-bin \
  desktop-file-utils appstream dpkg-dev file shared-mime-info xdg-utils libglib2.0-bin \
  pkg-config libcairo2-dev lld weston qt6-wayland x11-utils clang-format
build="${BUILD_DIR:-$root/build}"
BUILD_DIR="$build" "$root/scripts/build.sh" -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=ON
cd "$build"
ctest --output-on-failure --timeout 900

# The headless tests and a short fuzzing run again under the address,
# undefined-behaviour and leak sanitizers: the same test programs linked
# with instrumented builds of the layer, the file readers and the editor,
# in the same build directory; any report fails the run.
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" \
  --target platform_tests_sanitized editor_tests_sanitized gesture_regressions_sanitized \
  gesture_fuzz_sanitized reader_fuzz_sanitized curve-editor_sanitized
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
"$build/tests/platform_tests_sanitized"
"$build/tests/editor_tests_sanitized"
"$build/tests/fuzz/gesture_regressions_sanitized"
"$build/tests/fuzz/gesture_fuzz_sanitized" --mode both --seeds 0:4 --actions 100
"$build/tests/fuzz/reader_fuzz_sanitized" --runs 5000 --seed 0 "$root/tests/fuzz/corpus"
# The sanitizer-built program itself on a virtual X display, driven by the
# end-to-end suite: start, add a curve, close, save through the dialog, and
# a plain start and close; a report at its end makes its exit status
# non-zero and fails the run.
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
  "$build/tests/e2e/e2e_tests" --editor="$build/curve-editor_sanitized" --out="$build/screens-sanitized" \
  --gtest_filter='EditorOnScreen.ClosingAChangedUntitledDrawingAsksAndSaveAsksForAName:EditorLife.StartsQuietly*'

#!/usr/bin/env bash
# Builds the coverage-guided gesture target with clang's libFuzzer and the
# sanitizers, in a build directory of its own, and runs it for the given
# number of seconds on the offscreen platform. An input that breaks an
# invariant is written to build-libfuzzer/ as a crash-* file.
#
#   scripts/fuzz-gestures.sh [SECONDS] [CORPUS_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
corpus="${2:-$root/build-libfuzzer/corpus}"
build="${LIBFUZZER_BUILD_DIR:-$root/build-libfuzzer}"
"$root/scripts/libfuzzer-build.sh" gesture_libfuzzer
mkdir -p "$corpus"
cd "$build"
QT_QPA_PLATFORM=offscreen \
ASAN_OPTIONS="halt_on_error=1:detect_leaks=0" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  "$build/tests/fuzz/gesture_libfuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 "$corpus"

#!/usr/bin/env bash
# Builds the drawing file reader's coverage-guided target with clang's
# libFuzzer and the sanitizers, in the same build directory of its own as the
# gesture target, and runs it for the given number of seconds over the
# corpus in tests/fuzz/corpus. What the run finds is kept in CORPUS_DIR; an
# input that breaks the reader is written to build-libfuzzer/ as a crash-*
# file.
#
#   scripts/fuzz-reader.sh [SECONDS] [CORPUS_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${LIBFUZZER_BUILD_DIR:-$root/build-libfuzzer}"
corpus="${2:-$build/tests/fuzz/reader-corpus}"
"$root/scripts/libfuzzer-build.sh" reader_libfuzzer
mkdir -p "$corpus"
cd "$build"
# -max_len as in tests/fuzz/CMakeLists.txt: room for one curve more than a
# file may hold.
ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  "$build/tests/fuzz/reader_libfuzzer" -max_total_time="$seconds" -max_len=140000 -timeout=10 \
  "$corpus" "$root/tests/fuzz/corpus"

#!/usr/bin/env bash
# Builds one coverage-guided target with clang's libFuzzer and the
# sanitizers, in the build directory that the fuzzing scripts share
# (LIBFUZZER_BUILD_DIR, or build-libfuzzer/).
#
#   scripts/libfuzzer-build.sh TARGET
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LIBFUZZER_BUILD_DIR:-$root/build-libfuzzer}"
"$root/scripts/packages.sh" clang-14 libclang-rt-14-dev
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DFUZZ_LIBFUZZER=ON -DSANITIZE=ON -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target "$1"

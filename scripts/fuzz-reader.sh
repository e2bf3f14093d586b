#!/usr/bin/env bash
# Builds the drawing file reader's fuzz target with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs it for a while.
#   scripts/fuzz-reader.sh [seconds]      (default 60)
# Needs clang-14 and libclang-rt-14-dev. Findings are written to
# build-fuzz/reader/ as crash-* files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
out="$root/build-fuzz/reader"
mkdir -p "$out/corpus"
cp -n "$root"/tests/fuzz/corpus/* "$out/corpus/" 2>/dev/null || true
clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "$root/tests/fuzz/reader_fuzz.cpp" "$root/editor/uDravel_File.cpp" -o "$out/reader_fuzz"
cd "$out"
./reader_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 corpus

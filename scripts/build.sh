#!/usr/bin/env bash
# Configures and builds out of tree, in build/ beside the sources (BUILD_DIR
# names another folder). Arguments are options for CMake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
# Ninja, when installed, spends a fraction of make's own time deciding what
# to rebuild. CMake reads this only when it makes a build folder, so a folder
# made with make goes on with make.
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null 2>&1; then
  export CMAKE_GENERATOR=Ninja
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)"

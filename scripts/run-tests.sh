#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# headless ones on Qt's offscreen platform and the end-to-end suite on a
# virtual X display with real input.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/packages.sh" cmake g++ make qt6-base-dev libxcb1-dev libgtest-dev libbenchmark-dev \
  fonts-noto-cjk fonts-dejavu-core xvfb xauth xdotool imagemagick librsvg2-bin \
  desktop-file-utils appstream dpkg-dev file \
  pkg-config libcairo2-dev
build="${BUILD_DIR:-$root/build}"
BUILD_DIR="$build" "$root/scripts/build.sh" -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=ON
cd "$build"
ctest --output-on-failure --timeout 900

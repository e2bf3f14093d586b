#!/usr/bin/env bash
# Installs what is missing, builds the editor and opens it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/packages.sh" cmake g++ make qt6-base-dev fonts-noto-cjk fonts-dejavu-core
BUILD_DIR="${BUILD_DIR:-$root/build}" "$root/scripts/build.sh" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: DISPLAY is not set, so the editor has no screen to open its window on." >&2
  echo "Run this command from a desktop session, or under a virtual display:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' scripts/run-editor.sh" >&2
  exit 2
fi
exec "${BUILD_DIR:-$root/build}/curve-editor"

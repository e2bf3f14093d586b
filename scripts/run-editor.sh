#!/usr/bin/env bash
# Checks for a display, installs what is missing, builds the editor and opens
# it. Arguments are passed to the editor.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# Without a display nothing below would be of use, so say so before the
# minutes of installing and building. A local X display ":N" must also have
# its server's socket; the editor itself tries every other kind.
no_display() {
  echo "No display: $1, so the editor has no screen to open its window on. Run this command from a desktop session, or under a virtual display: xvfb-run -a -s '-screen 0 1280x800x24' scripts/run-editor.sh" >&2
  exit 2
}
case "${QT_QPA_PLATFORM:-}" in
  "" | xcb* | wayland*)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      no_display "DISPLAY is not set"
    fi
    if [ -z "${WAYLAND_DISPLAY:-}" ] && [[ "$DISPLAY" =~ ^:([0-9]+)(\.[0-9]+)?$ ]] &&
       [ ! -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ]; then
      no_display "no X server runs on DISPLAY=$DISPLAY"
    fi
    ;;
esac

"$root/scripts/packages.sh" cmake g++ make ninja-build qt6-base-dev qt6-svg-dev libxcb1-dev zlib1g-dev fonts-noto-cjk fonts-dejavu-core qt6-wayland
BUILD_DIR="${BUILD_DIR:-$root/build}" "$root/scripts/build.sh" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF
exec "${BUILD_DIR:-$root/build}/curve-editor" "$@"

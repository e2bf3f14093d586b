#!/usr/bin/env bash
# The Wayland compositor goes away under the editor, running natively on
# Qt's Wayland platform, while its drawing has unsaved changes: the editor
# keeps the drawing for recovery and ends with status 3, as on a lost X
# display (and without changes it keeps nothing). It starts a headless
# compositor of its own, so that killing it touches no other test.
#
# No input can be sent to a headless compositor from outside, so the
# change is an SVG image opened at start, which opens as unsaved changes;
# a saved drawing file is the run without changes.
#
#   lost_compositor.sh EDITOR
set -uo pipefail
editor="$(realpath "$1")"
scratch="$(mktemp -d)"
runtime="$scratch/runtime"
state="$scratch/state"
mkdir -m 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" XDG_STATE_HOME="$state" XDG_CONFIG_HOME="$scratch/config" \
  XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
unset DISPLAY
wpid=""
epid=""
trap 'kill "$epid" "$wpid" 2>/dev/null; rm -rf "$scratch"' EXIT

failed=0
check() { # WHAT CONDITION...
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}

printf '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><path d="M 10 10 L 100 100"/></svg>\n' \
  >"$scratch/image.svg"
printf 'curve-drawing 1\nline 10 10 100 100\nend 1\n' >"$scratch/saved.curves"

run() { # FILE
  weston --no-config --backend=headless-backend.so --socket=wayland-test --idle-time=0 \
    >"$scratch/weston.log" 2>&1 &
  wpid=$!
  for _ in $(seq 100); do [ -S "$runtime/wayland-test" ] && break; sleep 0.1; done
  [ -S "$runtime/wayland-test" ] || { echo "FAILED: weston did not start"; cat "$scratch/weston.log"; exit 1; }
  # A periodic copy every 300 ms shows that the drawing is open and kept;
  # Qt's event thread, that the window system's connection is up.
  WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland CURVE_EDITOR_AUTOSAVE_MS=300 \
    "$editor" "$1" 2>"$scratch/stderr" &
  epid=$!
  for _ in $(seq 100); do
    grep -qs WaylandEventThr /proc/"$epid"/task/*/comm && break
    sleep 0.1
  done
  sleep 1.5
  kill "$wpid"
  wait "$wpid" 2>/dev/null
  wait "$epid"
  status=$?
  epid=""
}

cd "$scratch" || exit 1
run image.svg
check "a lost compositor with changes ends with status 3 (it was $status)" [ "$status" -eq 3 ]
said="$(cat "$scratch/stderr")"
copy="$(ls "$state"/curve-editor/*.curves 2>/dev/null | head -n1)"
check "the unsaved drawing is kept for recovery" [ -n "$copy" ]
check "the line on standard error names the copy (it said: $said)" \
  grep -qF "the connection to the display broke; the unsaved drawing is kept in $copy" "$scratch/stderr"
check "the copy holds the drawing" [ "$(cat "$copy" 2>/dev/null)" = "$(cat saved.curves)" ]
rm -rf "$state"/curve-editor

run saved.curves
check "a lost compositor without changes ends with status 3 too (it was $status)" [ "$status" -eq 3 ]
check "a lost compositor without changes keeps nothing" [ ! -e "$state/curve-editor" ]
exit "$failed"

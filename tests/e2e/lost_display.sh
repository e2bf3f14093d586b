#!/usr/bin/env bash
# The X server goes away under the editor while its drawing has unsaved
# changes: the editor keeps the drawing for recovery and ends with status 3
# (and without changes it keeps nothing). It starts an X server of its
# own, so that killing it touches no other test.
#
#   lost_display.sh EDITOR
set -uo pipefail
editor="$1"
state="$(mktemp -d)"
export XDG_STATE_HOME="$state" QT_QPA_PLATFORM=xcb
n=120
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
xpid=""
epid=""
trap 'kill "$epid" "$xpid" 2>/dev/null; rm -rf "$state"' EXIT

failed=0
check() { # WHAT CONDITION...
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}

run() { # CHANGE(yes|no)
  # A display of its own for each run: the socket of the server the last
  # run killed may linger, and a server is waited for until it answers.
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xpid=$!
  for _ in $(seq 100); do DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY=":$n" "$editor" &
  epid=$!
  local window=""
  for _ in $(seq 100); do
    window="$(DISPLAY=":$n" xdotool search --all --pid "$epid" --name '^Form1$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "FAILED: no window Form1 appeared"; exit 1; }
  sleep 0.5
  if [ "$1" = yes ]; then
    # The Arc button, 20 and 47 pixels into the window.
    DISPLAY=":$n" xdotool mousemove --window "$window" 20 47 click 1
    sleep 0.5
  fi
  kill "$xpid"
  wait "$xpid" 2>/dev/null
  wait "$epid"
  status=$?
  epid=""
}

run yes
check "a lost display with changes ends with status 3 (it was $status)" [ "$status" -eq 3 ]
copy="$(ls "$state"/curve-editor/*.curves 2>/dev/null | head -n1)"
check "the unsaved drawing is kept for recovery" [ -n "$copy" ]
check "the copy holds the drawing" [ "$(cat "$copy" 2>/dev/null)" = "$(printf 'curve-drawing 1\narc 0 0 0 0 0 0 0 0\nend 1')" ]
rm -rf "$state"/curve-editor

run no
check "a lost display without changes keeps nothing" [ ! -e "$state/curve-editor" ]
exit "$failed"

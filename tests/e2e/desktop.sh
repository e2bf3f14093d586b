#!/usr/bin/env bash
# What the desktop sees of the editor's window: its size on desktops of
# several scales (Xft.dpi, as a desktop at 100 %, 125 %, 150 % and 200 %
# sets it), rounded to a whole factor, with QT_SCALE_FACTOR overriding the
# desktop's; and the icon it gives the window manager (_NET_WM_ICON). It
# starts an X server of its own, since it sets the server's resources.
#
#   desktop.sh EDITOR
set -uo pipefail
editor="$1"
scratch="$(mktemp -d)"
export XDG_STATE_HOME="$scratch/state" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_CACHE_HOME="$scratch/cache" QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_SCALE_FACTOR_ROUNDING_POLICY QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
n=140
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
export DISPLAY=":$n"
# Without -noreset the server forgets its resources whenever its last
# client leaves, between one start of the editor and the next.
Xvfb ":$n" -screen 0 2400x1400x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xpid=$!
epid=""
trap 'kill "$epid" "$xpid" 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done

failed=0
check() { # WHAT CONDITION...
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}

window=""
start() { # DPI [NAME=VALUE...]: starts the editor with Xft.dpi set to DPI, or unset for "-"
  local dpi="$1"
  shift
  if [ "$dpi" = - ]; then
    xprop -root -remove RESOURCE_MANAGER
  else
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t%s\n' "$dpi")"
  fi
  env "$@" "$editor" &
  epid=$!
  window=""
  for _ in $(seq 100); do
    window="$(xdotool search --all --pid "$epid" --name '^Form1$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "FAILED: no window Form1 appeared"; exit 1; }
  sleep 0.5
}
stop() {
  kill "$epid"
  wait "$epid" 2>/dev/null
  epid=""
}
width() { xwininfo -id "$window" | sed -n 's/^ *Width: *//p'; }

start -
plain="$(width)"
stop
check "the window has a width at 96 dots an inch ($plain)" [ -n "$plain" ]

# DPI, the factor the window must be shown at, and the environment.
cases=(
  "192 2"
  "144 2"
  "120 1"
  "192 1 QT_SCALE_FACTOR=1"
  "- 2 QT_SCALE_FACTOR=2"
)
for c in "${cases[@]}"; do
  read -r dpi factor extra <<<"$c"
  start "$dpi" ${extra:+"$extra"}
  got="$(width)"
  stop
  check "Xft.dpi $dpi${extra:+ and $extra} shows the window at ${factor}x (it is ${got} pixels wide, ${plain} at 1x)" \
    [ "$got" = "$((plain * factor))" ]
done

# The icon: run from the build folder, the program's own (its grey ground
# is 0xFFA0A0A4); installed, the icon installed beside it, here a white
# square.
icon() { xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON; }
start -
icon >"$scratch/icon" 2>&1
xprop -id "$window" -notype _NET_WM_ICON >"$scratch/icon-sizes" 2>&1
stop
for size in 16 32 48 128; do
  check "the window has an icon of $size x $size pixels (_NET_WM_ICON)" grep -q "Icon ($size x $size)" "$scratch/icon-sizes"
done
check "from the build folder, the icon is the program's own" grep -q "4288716964" "$scratch/icon"
mkdir -p "$scratch/prefix/bin" "$scratch/prefix/share/icons/hicolor/scalable/apps"
cp "$editor" "$scratch/prefix/bin/curve-editor"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#ffffff"/></svg>\n' \
  >"$scratch/prefix/share/icons/hicolor/scalable/apps/curve-editor.svg"
editor="$scratch/prefix/bin/curve-editor"
start -
icon >"$scratch/icon" 2>&1
stop
check "installed, the icon is the one installed beside the program" \
  grep -q "^_NET_WM_ICON = 16, 16, 4294967295, 4294967295," "$scratch/icon"
exit "$failed"

#!/usr/bin/env bash
# A soak of the real program on an X display (run it under xvfb-run): about
# a minute of random clicks and drags anywhere on the main window, the
# buttons included, then a screenshot. Afterwards the program must still run
# and answer the mouse, and once every curve is deleted no window of one may
# be left: the drawing panel is plain grey again and the program has as many
# X windows as it had at the start.
#
#   soak.sh EDITOR OUT_DIR [SECONDS] [SEED]
set -euo pipefail
editor="$1"
out="$2"
seconds="${3:-60}"
RANDOM="${4:-1}"
mkdir -p "$out"
# The copies the editor keeps for recovery go to a folder of the soak's own.
state="$(mktemp -d)"
export XDG_STATE_HOME="$state"

"$editor" &
pid=$!
# A stopped editor writes its recovery copy as it goes: the folder is
# removed only once it has gone.
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$state"' EXIT

window=""
for _ in $(seq 100); do
  window="$(xdotool search --all --pid "$pid" --name '^Form1$' 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window Form1 appeared"; exit 1; }
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
wx=$X; wy=$Y
# Panel1 starts 137 px right of the client corner and is 700 x 488.
px=$((wx + 137)); py=$wy

# Every X window of the process, top-level or not, shown or not.
xwindows() { xdotool search --all --pid "$pid" 2>/dev/null | wc -l; }
before="$(xwindows)"

# Buttons: Arc, Bz1, Bz2, Bz3 in a row, Delete below them.
buttons=("$((wx + 20)) $((wy + 47))" "$((wx + 53)) $((wy + 47))" "$((wx + 86)) $((wy + 47))" "$((wx + 119)) $((wy + 47))")
delete="$((wx + 69)) $((wy + 76))"

events=0
created=0
end=$((SECONDS + seconds))
while [ $SECONDS -lt $end ]; do
  # One xdotool call per batch keeps the pace at thousands of events a
  # minute.
  args=()
  for _ in $(seq 20); do
    x=$((px - 20 + RANDOM % 740)); y=$((py - 20 + RANDOM % 530))
    case $((RANDOM % 10)) in
      0) args+=(mousemove ${buttons[$((RANDOM % 4))]} click 1); created=$((created + 1)) ;;
      1) args+=(mousemove $delete click 1) ;;
      2) args+=(mousemove $x $y click --repeat 2 1) ;;
      3) args+=(mousemove $x $y click $((1 + RANDOM % 3))) ;;
      *) args+=(mousemove $x $y mousedown 1
                mousemove $((x + RANDOM % 200 - 100)) $((y + RANDOM % 200 - 100))
                mousemove $((x + RANDOM % 400 - 200)) $((y + RANDOM % 400 - 200)) mouseup 1)
         events=$((events + 2)) ;;
    esac
    events=$((events + 2))
  done
  xdotool "${args[@]}"
  kill -0 "$pid" 2>/dev/null || { echo "the program ended during the soak"; exit 1; }
done
import -window root "$out/soak.png"
echo "$events pointer events, $created curves asked for, in $seconds s"

# It answers: the readout follows the mouse over the panel.
readout() { import -window root -crop "100x30+$wx+$wy" png:- | md5sum; }
xdotool mousemove $((px + 100)) $((py + 100)); sleep 0.3; first="$(readout)"
xdotool mousemove $((px + 300)) $((py + 250)); sleep 0.3; second="$(readout)"
[ "$first" != "$second" ] || { echo "the readout no longer follows the mouse"; exit 1; }

# Every curve deleted: nothing of any curve may remain on the panel (inside
# its one-pixel bevel).
for _ in $(seq $((created / 20 + 1))); do xdotool mousemove $delete click --repeat 20 --delay 5 1; done
sleep 0.5
import -window root "$out/soak-deleted.png"
grey="$(convert "$out/soak-deleted.png" -crop "698x486+$((px + 1))+$((py + 1))" +repage -fill white -opaque 'rgb(160,160,164)' \
        -fill black +opaque white -format '%[fx:mean]' info:)"
[ "$grey" = 1 ] || { echo "the panel is not plain grey after deleting every curve ($grey)"; exit 1; }
after="$(xwindows)"
[ "$after" = "$before" ] || { echo "the program had $before X windows and now has $after"; exit 1; }
kill -0 "$pid" || { echo "the program ended"; exit 1; }
echo "soak passed: still running, answering, $after X windows as at the start"

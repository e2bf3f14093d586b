#!/usr/bin/env bash
# scripts/run-editor.sh without a display: one line that names xvfb-run and
# exit status 2 at once, before anything is installed or built.
# Usage: run_editor_test.sh SOURCE_DIR
set -uo pipefail
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The script runs from a copy whose installer and build only leave a mark,
# so that a script that went on would install and build nothing.
mkdir -p "$scratch/scripts"
cp "$1/scripts/run-editor.sh" "$scratch/scripts/"
for step in packages build; do
  printf '#!/bin/sh\ntouch "%s/went-on"\nexit 1\n' "$scratch" >"$scratch/scripts/$step.sh"
  chmod +x "$scratch/scripts/$step.sh"
done
script="$scratch/scripts/run-editor.sh"
# A local display number that no server listens on.
n=93
while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done

failed=0
expect_refusal() { # WHAT [NAME=VALUE]...
  local what="$1"
  shift
  local start out status ms problems=()
  start=$(date +%s%N)
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" timeout 20 "$script" 2>&1)"
  status=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  [ "$status" -eq 2 ] || problems+=("exit status $status, not 2")
  [ -n "$out" ] && [ "$(printf '%s' "$out" | grep -c '')" -eq 1 ] || problems+=("not exactly one line of output")
  grep -q 'xvfb-run' <<<"$out" || problems+=("no xvfb-run in its output")
  # It answers in milliseconds; the margin is for a machine busy with tests.
  [ "$ms" -lt 5000 ] || problems+=("took $ms ms")
  [ ! -e "$scratch/went-on" ] || problems+=("went on to install or build")
  if [ ${#problems[@]} -gt 0 ]; then
    failed=1
    printf 'FAILED with %s:' "$what"
    printf ' %s;' "${problems[@]}"
    printf '\n' 
    echo "its output: $out"
  else
    echo "ok with $what ($ms ms): $out"
  fi
  rm -f "$scratch/went-on"
}
expect_refusal "DISPLAY unset"
expect_refusal "DISPLAY=:$n, where no server runs" DISPLAY=":$n"
exit "$failed"

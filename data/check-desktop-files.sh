#!/usr/bin/env bash
# Checks what a desktop makes of the MIME type, the desktop entry and the
# thumbnailer, with a scratch data folder standing in for /usr/share: a
# drawing is named application/x-curve-drawing by its name and by its first
# line, the editor is the program that opens it, and the thumbnailer's
# command makes a picture of it without a display.
# Usage: check-desktop-files.sh DATA_DIR PROGRAM SCRATCH
set -euo pipefail
data="$1"
program="$2"
scratch="$3"
type=application/x-curve-drawing

fail() {
  echo "FAILED: $1" >&2
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/share/mime/packages" "$scratch/share/applications" "$scratch/config" "$scratch/files"
cp "$data/curve-editor-mime.xml" "$scratch/share/mime/packages/curve-editor.xml"
update-mime-database "$scratch/share/mime"
cp "$data/curve-editor.desktop" "$scratch/share/applications/"
update-desktop-database "$scratch/share/applications"
# The desktop's own lookup (GLib's, which reads the shared MIME database),
# as a GNOME session makes xdg-mime use it.
export XDG_DATA_HOME="$scratch/share" XDG_DATA_DIRS="$scratch/share:/usr/share" XDG_CONFIG_HOME="$scratch/config"
export XDG_CURRENT_DESKTOP=GNOME
unset DISPLAY WAYLAND_DISPLAY

drawing="$scratch/files/drawing.curves"
printf 'curve-drawing 1\narc 100 80 300 220 300 150 100 150\nline 10 10 200 10\nend 2\n' >"$drawing"
cp "$drawing" "$scratch/files/unnamed"
for f in "$drawing" "$scratch/files/unnamed"; do
  got="$(xdg-mime query filetype "$f")"
  [ "$got" = "$type" ] || fail "xdg-mime query filetype $f gave '$got', not $type"
done
got="$(xdg-mime query default "$type")"
[ "$got" = curve-editor.desktop ] || fail "xdg-mime query default $type gave '$got', not curve-editor.desktop"

grep -qx 'Exec=curve-editor %f' "$data/curve-editor.desktop" || fail "the desktop entry does not pass the file: $(grep ^Exec= "$data/curve-editor.desktop")"

# The thumbnailer's command, as a file manager fills it in.
exec_line="$(sed -n 's/^Exec=//p' "$data/curve-editor.thumbnailer")"
grep -qx "MimeType=$type;" "$data/curve-editor.thumbnailer" || fail "the thumbnailer is not for $type"
out="$scratch/files/thumbnail.png"
command="${exec_line//%s/128}"
command="${command//%i/$drawing}"
command="${command//%o/$out}"
command="${command/#curve-editor /$program }"
# shellcheck disable=SC2086 # the command's words, as the file manager splits them
timeout 60 $command || fail "the thumbnailer's command failed: $command"
file "$out" | grep -q 'PNG image data, 128 x 89' || fail "the thumbnail is not a 128-pixel PNG: $(file "$out")"
rm -rf "$scratch"
echo "the MIME type, the desktop entry and the thumbnailer work"

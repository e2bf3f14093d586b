#!/usr/bin/env bash
# Installs the built Debian package with apt as a user would, checks that the
# program and its menu entry are in place, and removes it again.
# Usage: check-apt-install.sh DIR VERSION APPSTREAM_ID, DIR holding the one .deb
# Exits 77 (a skip) when it cannot do so without harm: no root and no
# passwordless sudo, no apt-get, or the package or any of its files already
# installed (by apt or by cmake --install), which may be the user's own and
# must be left alone. The packages it depends on (Qt, the fonts) stay
# installed afterwards, as after any apt-get purge.
set -euo pipefail
debs=("$(realpath "$1")"/*.deb)
version="$2"
appstream_id="$3"
package=curve-editor
skip=77

skip() {
  echo "skipped: $1"
  exit "$skip"
}
fail() {
  echo "FAILED: $1" >&2
  exit 1
}

[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one package in $1: ${debs[*]}"
deb="${debs[0]}"
command -v apt-get >/dev/null && command -v dpkg-query >/dev/null || skip "apt-get is not here"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  skip "installing needs root or passwordless sudo"
fi

# Two checkouts testing at once on one machine would install and remove the
# same package under each other.
# Read-only, so that root and a sudo user can share a lock either made.
lock=/tmp/curve-editor-apt-check.lock
: >>"$lock" 2>/dev/null || true
exec 9<"$lock"
flock -w 300 9 || fail "another apt check holds the lock"

state() { dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true; }
case "$(state)" in
  "" | not-installed) ;;
  *) skip "$package is already on this machine ($(state)); it is left alone" ;;
esac
desktop=/usr/share/applications/curve-editor.desktop
icon=/usr/share/icons/hicolor/scalable/apps/curve-editor.svg
metainfo=/usr/share/metainfo/$appstream_id.metainfo.xml
copyright=/usr/share/doc/$package/copyright
mime=/usr/share/mime/packages/curve-editor.xml
thumbnailer=/usr/share/thumbnailers/curve-editor.thumbnailer
files=(/usr/bin/curve-editor "$desktop" "$icon" "$metainfo" "$copyright" "$mime" "$thumbnailer")
# dpkg would write over files installed by other means, and the purge below
# would then delete them.
for f in "${files[@]}"; do
  [ ! -e "$f" ] || skip "$f is already on this machine; it is left alone"
done

# Each apt step is bounded so that this script, not the test's timeout, ends
# a stuck one, and the removal below still runs.
apt_get() {
  "${as_root[@]}" timeout 240 env DEBIAN_FRONTEND=noninteractive \
    apt-get -y -q -o DPkg::Lock::Timeout=120 "$@"
}
installed=
cleanup() {
  if [ -n "$installed" ]; then
    apt_get purge "$package" >/dev/null 2>&1 || echo "could not remove $package: remove it by hand" >&2
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

installed=yes
log="$(apt_get install --no-install-recommends --no-remove "$deb" 2>&1)" || { echo "$log" >&2; fail "apt-get install $deb"; }
[ "$(state)" = installed ] || fail "apt-get install left $package $(state)"

for f in "${files[@]}"; do
  [ -f "$f" ] || fail "the package did not install $f"
done

# Started by name from elsewhere, as a menu or a shell would; a copy in
# /usr/local from cmake --install must not stand in for the package's.
out="$(cd / && PATH=/usr/bin:/bin timeout 10 curve-editor --version)" ||
  fail "curve-editor --version from PATH"
[ "$out" = "curve-editor $version" ] || fail "curve-editor --version printed '$out', not version $version"

desktop-file-validate "$desktop" || fail "$desktop does not validate"
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
exec_cmd="${exec_line%% *}"
[ "$(PATH=/usr/bin:/bin command -v "$exec_cmd")" = /usr/bin/curve-editor ] ||
  fail "the desktop entry's Exec ($exec_line) does not resolve to the installed program"
icon_name="$(sed -n 's/^Icon=//p' "$desktop")"
[ -f "/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] ||
  fail "the desktop entry's Icon ($icon_name) is not in the hicolor theme"
if grep -q '^NoDisplay=true' "$desktop"; then fail "the desktop entry hides itself from the menu"; fi
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "$metainfo does not validate"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" &&
  grep -q '^Files: \*' "$copyright" || fail "$copyright is not in Debian's machine-readable form"

# A drawing as the desktop sees it (GLib's lookup, as in a GNOME session),
# with folders of its own so that no user's choices stand in the way.
desk="$(mktemp -d)"
mkdir -p "$desk/data" "$desk/config"
printf 'curve-drawing 1\nline 10 10 200 10\nend 1\n' >"$desk/drawing.curves"
in_desktop() {
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_CURRENT_DESKTOP=GNOME XDG_DATA_HOME="$desk/data" XDG_DATA_DIRS=/usr/share \
    XDG_CONFIG_HOME="$desk/config" PATH=/usr/bin:/bin "$@"
}
got="$(in_desktop xdg-mime query filetype "$desk/drawing.curves")"
[ "$got" = application/x-curve-drawing ] || fail "xdg-mime query filetype names a drawing '$got'"
got="$(in_desktop xdg-mime query default application/x-curve-drawing)"
[ "$got" = curve-editor.desktop ] || fail "xdg-mime query default application/x-curve-drawing names '$got'"
# The thumbnailer's command once, as a file manager fills it in.
command="$(sed -n 's/^Exec=//p' "$thumbnailer")"
command="${command//%s/256}"
command="${command//%i/$desk/drawing.curves}"
command="${command//%o/$desk/thumbnail.png}"
# shellcheck disable=SC2086 # the command's words, as the file manager splits them
in_desktop timeout 60 $command || fail "the thumbnailer's command failed: $command"
file "$desk/thumbnail.png" | grep -q 'PNG image data, 256 x' || fail "the thumbnailer made no 256-pixel PNG"
rm -rf "$desk"

apt_get purge "$package" >/dev/null 2>&1 || fail "apt-get purge $package"
installed=
case "$(state)" in
  "" | not-installed) ;;
  *) fail "apt-get purge left $package $(state)" ;;
esac
for f in "${files[@]}" "/usr/share/doc/$package"; do
  [ ! -e "$f" ] || fail "apt-get purge left $f behind"
done
echo "$deb installed with apt, started from PATH, listed in the menu, opening drawings and making their thumbnails, and removed"

#!/usr/bin/env bash
# install_test.sh CMAKE BUILD SOURCE: installs BUILD into a prefix whose name
# holds a space, checks what lands where, and starts the installed program
# without a city: it must find the demo city beside itself and show its
# window (written as a screenshot), registering itself from where it lies.
set -euo pipefail
cmake=$1 build=$2 source=$3
work=$(mktemp -d)
. "$source/scripts/private-xvfb.sh"
cleanup() {
  stop_private_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix="$work/norv prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log"
  fail "cmake --install failed"
}
for f in lib/norv/norv lib/norv/norv.chm lib/norv/demo.vldat share/mime/packages/norv-city.xml \
    lib/norv/Plugins/norv_sketchlayer_plugin.so lib/norv/Plugins/norv_sketchlayer.vlxpi \
    share/icons/hicolor/32x32/apps/norv.png share/icons/hicolor/scalable/apps/norv.svg \
    share/applications/norv.desktop; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/lib/norv/norv" ] || fail "lib/norv/norv cannot be run"
[ "$(readlink "$prefix/bin/norv")" = ../lib/norv/norv ] || fail "bin/norv is no link to the program"
cmp -s "$build/bin/norv.chm" "$prefix/lib/norv/norv.chm" || fail "another help file was installed"
cmp -s "$build/demo/demo.vldat" "$prefix/lib/norv/demo.vldat" || fail "another demo city was installed"
entry="$prefix/share/applications/norv.desktop"
grep -qx "Exec=\"$prefix/bin/norv\" %f" "$entry" || fail "the desktop entry starts $(grep ^Exec= "$entry")"
grep -qx "Icon=norv" "$entry" || fail "the desktop entry names no icon"
grep -qx "Name=Веллоран" "$entry" || fail "the desktop entry names no program"
grep -qx "MimeType=application/x-norv-city;" "$entry" || fail "the desktop entry names no city type"
grep -q '<glob pattern="\*.vldat"/>' "$prefix/share/mime/packages/norv-city.xml" ||
  fail "the MIME type has no file pattern"

# The installed program, started by its link with nothing of the user's.
command -v Xvfb >/dev/null 2>&1 || { echo "no Xvfb: the start is not tried"; exit 77; }
start_private_xvfb "$work" || { cat "$work/xvfb.log"; fail "no private X server could be started"; }
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
shot="$work/window.png"
status=0
(cd "$work" && DISPLAY="$xvfb_display" NORV_REGISTRY_DIR="$work/settings" \
  XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
  NORV_DEMO_SCREENSHOT="$shot" timeout 300 "$prefix/bin/norv" /Separate) >"$work/norv.log" 2>&1 ||
  status=$?
[ -s "$shot" ] || { cat "$work/norv.log"; fail "no city window was shown (status $status)"; }
# The screenshot is the city window: a PNG at least as large as the
# window's smallest size.
python3 - "$shot" <<'PY' || fail "the screenshot is no picture of a city window"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
width, height = struct.unpack(">II", data[16:24])
assert width >= 640 and height >= 480, (width, height)
PY
# The drawing-layer plug-in from the installed Plugins folder ran in the
# city window: closing it saved the city's layer file.
[ -s "$work/data/Norv/MyLayers/demo.kml" ] || { cat "$work/norv.log"; fail "the drawing-layer plug-in saved no layer file"; }
# The start registered the program from where it lies.
registered="$work/data/applications/norv.desktop"
[ -s "$registered" ] || fail "the start registered nothing"
grep -q "^Exec=\"$prefix/lib/norv/norv\" %f" "$registered" ||
  fail "the start registered $(grep ^Exec= "$registered")"
echo "installed into $prefix and started from there"

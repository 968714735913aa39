#!/usr/bin/env bash
# A real Qt window under Xvfb: cdrview shows the sample drawing (read
# through the image plugin), the whole screen is captured with ImageMagick's
# import, and the picture's place in the capture must equal the sample's
# preview as ImageMagick itself decodes it (the preview's DIB given a BMP
# file header). Leaves screen.png and window.png in OUT.
#   viewer-screenshot.sh CDRVIEW PLUGIN_DIR SAMPLE OUT
set -u
viewer="$1" plugins="$2" sample="$3" out="$4"
for tool in Xvfb import convert compare; do
  command -v "$tool" >/dev/null || { echo "viewer-screenshot: $tool is not installed (Debian packages xvfb, imagemagick)"; exit 77; }
done
fail() { echo "viewer-screenshot: $*" >&2; exit 1; }
mkdir -p "$out"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it takes clients.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
until [ -s "$work/display" ]; do
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$work/display")"

# The viewer says where the picture is once the server has drawn it.
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb QT_PLUGIN_PATH="$plugins" \
  "$viewer" --ready "$work/ready" "$sample" 2>"$work/viewer.log" &
pids+=($!)
until [ -s "$work/ready" ]; do
  kill -0 "${pids[1]}" 2>/dev/null || { cat "$work/viewer.log" >&2; fail "cdrview ended before showing the drawing"; }
  sleep 0.1
done
read -r px py pw ph < <(sed -n 1p "$work/ready")
read -r wx wy ww wh < <(sed -n 2p "$work/ready")
echo "viewer-screenshot: picture ${pw}x${ph} at $px,$py in a window of ${ww}x${wh} on $DISPLAY"

import -display "$DISPLAY" -window root "$out/screen.png" || fail "import could not capture the screen"
convert "$out/screen.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$out/window.png"
convert "$out/screen.png" -crop "${pw}x${ph}+${px}+${py}" +repage "$work/picture.ppm"

# The preview's DIB starts at byte 34; a 14-byte file header before it
# makes a BMP whose pixels start after the 40-byte header and the palette.
/usr/bin/python3 - "$sample" "$work/sample.bmp" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
dib = data[34:]
header_size, bits, used = struct.unpack_from("<I", dib, 0)[0], struct.unpack_from("<H", dib, 14)[0], struct.unpack_from("<I", dib, 32)[0]
palette = (used or (1 << bits)) * 4 if bits <= 8 else 0
offset = 14 + header_size + palette
open(sys.argv[2], "wb").write(b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, offset) + dib)
PY
[ "$(identify -format '%wx%h' "$work/sample.bmp")" = "${pw}x${ph}" ] ||
  fail "the window shows ${pw}x${ph} pixels, the sample is $(identify -format '%wx%h' "$work/sample.bmp")"
differing="$(compare -metric AE "$work/picture.ppm" "$work/sample.bmp" null: 2>&1)"
[ "$differing" = "0" ] || fail "$differing pixels of the window differ from the sample's preview"
# The window is more than a picture on black: the caption is drawn too.
colours="$(convert "$out/window.png" -format '%k' info:)"
[ "$colours" -gt 2 ] || fail "the window shows only $colours colours"
echo "viewer-screenshot: every pixel of the picture on screen equals the sample's preview ($out/window.png)"

#!/usr/bin/env bash
# Side-by-side timings of the Windows build under wine against the native
# tool, on a 4000 x 3000 24-bit preview (the sample's scene enlarged with
# grain): cdrpreview to PPM (decoding and writing), to PNG, --info (the
# start of a program under wine alone), each the median of five runs after
# a first one; then png_encoders, the PNG writer over zlib against WIC's
# encoder in one process. Usage: windows/tests/measure.sh win32|win64
set -eu
arch="${1:?usage: measure.sh win32|win64}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${CDR_WINDOWS_OUT:-$root/build/windows}"
native_build="$out/native-cmake"
cmake -S "$root" -B "$native_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$native_build" -j "${CDR_JOBS:-8}" --target cdrpreview >/dev/null
"$root/scripts/build-windows.sh" "$out" "$arch" >/dev/null
cmake --build "$out/$arch-cmake" --target png_encoders >/dev/null
native="$native_build/tools/cdrpreview/cdrpreview"
exe="$out/$arch/cdrpreview.exe"

work="$(mktemp -d)"
export WINEARCH="$arch" WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
"$native" -f ppm -o scene.ppm "$root/examples/sample.cdr"
/usr/bin/python3 "$root/windows/tests/pictures.py" large large.cdr 4000 3000 scene.ppm
wine "$exe" --version >boot.out 2>boot.err

# The median of five timed runs (after one untimed) of a command.
median() {
  "$@" >/dev/null 2>&1 || true
  for _ in 1 2 3 4 5; do
    if ! /usr/bin/time -o time.txt -f %e "$@" >/dev/null 2>run.err; then
      echo "$* failed: $(cat run.err)" >&2
    fi
    tail -1 time.txt
  done | sort -n | sed -n 3p
}
printf '%-24s %8s %8s\n' "" native "$arch.exe"
printf '%-24s %8s %8s\n' "PPM (decode and write)" "$(median "$native" -q -f ppm -o n.ppm large.cdr)" \
  "$(median wine "$exe" -q -f ppm -o w.ppm large.cdr)"
printf '%-24s %8s %8s\n' "PNG" "$(median "$native" -q -o n.png large.cdr)" "$(median wine "$exe" -q -o w.png large.cdr)"
printf '%-24s %8s %8s\n' "--info" "$(median "$native" -i large.cdr)" "$(median wine "$exe" -i large.cdr)"
cmp -s n.ppm w.ppm || echo "the PPM pictures differ"
echo "PNG sizes: native $(stat -c %s n.png), $arch.exe $(stat -c %s w.png) bytes"
mkdir -p encoders
wine "$out/$arch/png_encoders.exe" large.cdr encoders >encoders.out 2>encoders.err || cat encoders.err
cat encoders.out

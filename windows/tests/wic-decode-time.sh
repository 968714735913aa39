#!/usr/bin/env bash
# Times the decode of a large preview (8200 x 8200, 8 bits; N x N with an
# argument) through WIC under wine, with the installed codec of each
# architecture, against the native cdrpreview writing the same picture as
# PPM to /dev/null. Five runs each, side by side; prints every run.
# Needs the leg's builds (scripts/build-windows.sh, a native cdrpreview in
# build/unit). Usage: windows/tests/wic-decode-time.sh [N]
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
side="${1:-8200}"
out="$root/build/windows"
work="$root/build/wic-decode-time"
native="$root/build/unit/tools/cdrpreview/cdrpreview"
version="$(cat "$root/VERSION")"
rm -rf "$work"
mkdir -p "$work"
/usr/bin/python3 "$root/windows/tests/make_drawings.py" "$work" --large "$side"
drawing="$work/large.cdr"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
printf 'time\t%s\n' "$(winpath "$drawing")" > "$work/jobs.txt"

for arch in win32 win64; do
  export WINEPREFIX="$work/prefix-$arch" WINEARCH="$arch" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  wineserver -f -p &
  server=$!
  wine wineboot -i > "$work/boot-$arch.log" 2>&1
  wine msiexec /i "$(winpath "$out/cdrreader-$version-$arch.msi")" /qn > "$work/install-$arch.log" 2>&1
  for run in 1 2 3 4 5; do
    start=$(date +%s.%N)
    "$native" -q -f ppm -o - "$drawing" > /dev/null
    end=$(date +%s.%N)
    echo "native cdrpreview -f ppm, run $run: $(echo "($end - $start) * 1000" | bc | cut -d. -f1) ms"
    start=$(date +%s.%N)
    wine "$out/$arch-cmake/windows/tests/wic_probe.exe" "$(winpath "$work/jobs.txt")" > "$work/result.txt" 2>&1
    end=$(date +%s.%N)
    echo "WIC $arch, run $run: decode $(tr -d '\r' < "$work/result.txt" | cut -f3) (whole wine process $(echo "($end - $start) * 1000" | bc | cut -d. -f1) ms)"
  done
  # The prefix's processes, then its server (wine's services stay otherwise).
  wineserver -k 2>/dev/null || true
  wait "$server" 2>/dev/null || true
done
rm -rf "$work"

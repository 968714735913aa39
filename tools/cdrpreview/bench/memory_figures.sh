#!/usr/bin/env bash
# Peak memory and time of cdrpreview writing large previews as BMP, PNG and
# PPM, measured with /usr/bin/time -v: a 6,000 x 8,000 24-bit preview and a
# 20,480 x 16,384 8-bit one (over 2^28 pixels). Each tool named is run on
# the same drawings, one after the other, in one run, REPEAT times (3 by
# default): the table gives the largest peak and the shortest time. The
# 8-bit one is over the default pixel limit: a tool that has
# --max-pixels is run with it lifted, as an older one took any size.
#   memory_figures.sh SCRATCH_FOLDER TOOL...
set -eu
scratch="$1"
repeat="${REPEAT:-3}"
shift
mkdir -p "$scratch"
/usr/bin/python3 - "$scratch" "$(cd "$(dirname "$0")/../../.." && pwd)/tests/fixtures" <<'PY'
import sys
folder = sys.argv[1]
sys.path.insert(0, sys.argv[2])
import cdr_drawings

def drawing(path, width, height, bits):
    """Smooth content with flat shapes, as previews are: a gradient down the
    picture and a band of rectangles across it. Written row by row: the
    largest is 335 MB."""
    stride = (width * bits // 8 + 3) // 4 * 4
    palette = cdr_drawings.stored_palette([(i // 2, 255 - i, i) for i in range(256)]) if bits == 8 else b''
    header = cdr_drawings.info_header(width, height, bits, colours=256 if bits == 8 else 0,
                                      image_size=stride * height)
    dib = len(header) + len(palette) + stride * height
    with open(path, 'wb') as f:
        f.write(cdr_drawings.drawing_head(dib))
        f.write(header + palette)
        pixel = 3 if bits == 24 else 1
        for y in range(height):
            v = y * 255 // height
            if bits == 24:
                ground = bytes((v, 255 - v, (v * 3) & 255))
                shape = bytes((200, 40, 90))
            else:
                ground, shape = bytes((v,)), bytes((255 - v,))
            third = width // 3
            inside = (y // 500) % 2 == 0
            row = ground * third + (shape if inside else ground) * third + ground * (width - 2 * third)
            f.write(row + b'\0' * (stride - width * pixel))
        f.write(bytes(dib % 2))

import os
for name, w, h, bits in (('rgb24-6000x8000', 6000, 8000, 24), ('pal8-20480x16384', 20480, 16384, 8)):
    if not os.path.exists(folder + '/' + name + '.cdr'):
        drawing(folder + '/' + name + '.cdr', w, h, bits)
PY
printf '| tool | drawing | format | peak memory (MiB) | wall time (s) | result |\n|---|---|---|---|---|---|\n'
for tool in "$@"; do
  lift=()
  if "$tool" --help | grep -q -- --max-pixels; then lift=(--max-pixels none); fi
  for d in rgb24-6000x8000 pal8-20480x16384; do
    for f in bmp png ppm; do
      out="$scratch/$d.$f"
      best="" peak=0 status=0
      for _ in $(seq "$repeat"); do
        rm -f "$out"
        status=0
        /usr/bin/time -v "$tool" "${lift[@]}" -q -o "$out" "$scratch/$d.cdr" 2>"$scratch/time.txt" || status=$?
        kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$scratch/time.txt")
        wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$scratch/time.txt")
        seconds=$(echo "$wall" | awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
        [ "$kib" -gt "$peak" ] && peak=$kib
        best=$(awk -v a="$seconds" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
      done
      result=$([ "$status" = 0 ] && echo written || grep -m1 cdrpreview: "$scratch/time.txt" | sed 's/.*: //')
      printf '| %s | %s | %s | %d | %.2f | %s |\n' "$(basename "$(dirname "$(dirname "$(dirname "$tool")")")")" "$d" "$f" \
        $((peak / 1024)) "$best" "$result"
      rm -f "$out"
    done
  done
done

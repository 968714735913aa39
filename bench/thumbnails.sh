#!/usr/bin/env bash
# Times thumbnails of a batch made by cdr_make_thumbnail_batch, all in one
# run, and prints Markdown tables:
#   bench/thumbnails.sh BATCH NEW_CDRPREVIEW [OLD_CDRPREVIEW] [PER_FILE]
# BATCH holds cdr/ and bmp/. The whole batch goes through one cdrpreview
# process at -j 1 (the new and, when given, an older build) and at -j N up to
# the core count; the first PER_FILE drawings (default 200) also go through
# one process per file: cdrpreview --size 256 IN OUT, gdk-pixbuf-thumbnailer
# -s 256 and ImageMagick's /usr/bin/convert -thumbnail 256x256 on the same pictures as
# BMP. Each timing is the median of three (of five for the two builds at
# -j 1; each -j N beside three runs at -j 1); the files are read once first so
# all come from the page cache. Needs /usr/bin/python3 for the comparison of
# the two builds' pictures.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 BATCH NEW_CDRPREVIEW [OLD_CDRPREVIEW] [PER_FILE]" >&2
  exit 2
fi
batch="$1" new="$2" old="${3:-}" perFile="${4:-200}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mapfile -t drawings < <(ls "$batch"/cdr/*.cdr)
count=${#drawings[@]}
cat "$batch"/cdr/* "$batch"/bmp/* >/dev/null

# Milliseconds of one run of "$@", output folder made fresh first.
once() {
  rm -rf "$work/out"
  mkdir -p "$work/out"
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() {
  local a b c
  a=$(once "$@"); b=$(once "$@"); c=$(once "$@")
  printf '%s\n' "$a" "$b" "$c" | sort -n | sed -n 2p
}
perDrawing() { awk -v us="$1" -v n="$2" 'BEGIN { printf "%.3f", us / n / 1000 }'; }

batchRun() { "$1" -q -j "$2" --size 256 -o "$work/out/" "${drawings[@]}"; }
eachFile() {
  local tool="$1" i=0 f name
  for f in "${drawings[@]:0:$perFile}"; do
    name=$(basename "$f" .cdr)
    case $tool in
      cdrpreview) "$new" --size 256 "$f" "$work/out/$name.png" ;;
      gdk-pixbuf) gdk-pixbuf-thumbnailer -s 256 "$batch/bmp/$name.bmp" "$work/out/$name.png" ;;
      convert) /usr/bin/convert "$batch/bmp/$name.bmp" -thumbnail 256x256 "$work/out/$name.png" ;;
    esac
  done
}

echo "$count drawings; per-file runs on the first $perFile; $(nproc) cores"
echo
echo "| run | ms a drawing | against the new -j 1 |"
echo "|---|---|---|"
# The two builds alternate, five runs each, so a machine that speeds up or
# slows down during the run moves both alike.
if [ -n "$old" ]; then
  oldRuns=() newRuns=()
  for _ in 1 2 3 4 5; do
    oldRuns+=("$(once batchRun "$old" 1)")
    newRuns+=("$(once batchRun "$new" 1)")
  done
  oldOne=$(printf '%s\n' "${oldRuns[@]}" | sort -n | sed -n 3p)
  newOne=$(printf '%s\n' "${newRuns[@]}" | sort -n | sed -n 3p)
  echo "| older build, one process, -j 1 | $(perDrawing "$oldOne" "$count") | $(awk -v a="$oldOne" -v b="$newOne" 'BEGIN { printf "%.2f× slower", a / b }') |"
else
  newOne=$(median batchRun "$new" 1)
fi
echo "| new build, one process, -j 1 | $(perDrawing "$newOne" "$count") | 1 |"
for tool in cdrpreview gdk-pixbuf convert; do
  case $tool in
    gdk-pixbuf) command -v gdk-pixbuf-thumbnailer >/dev/null || { echo "| gdk-pixbuf-thumbnailer | not installed | |"; continue; } ;;
    convert) [ -x /usr/bin/convert ] || { echo "| convert | not installed | |"; continue; } ;;
  esac
  t=$(median eachFile "$tool")
  label=$tool
  case $tool in
    cdrpreview) label="new cdrpreview --size 256 IN OUT, a process a file" ;;
    gdk-pixbuf) label="gdk-pixbuf-thumbnailer -s 256 on the BMP, a process a file" ;;
    convert) label="convert -thumbnail 256x256 on the BMP, a process a file" ;;
  esac
  echo "| $label | $(perDrawing "$t" "$perFile") | $(awk -v a="$t" -v n="$perFile" -v b="$newOne" -v m="$count" 'BEGIN { printf "%.1f× slower", (a / n) / (b / m) }') |"
done

echo
# Each -j N alternates with -j 1, three runs each, and is set against the
# median of its own -j 1 runs, so that the machine's swings from one minute
# to the next move both alike.
echo "| -j | ms for the batch | ms at -j 1 beside it | times faster than -j 1 | goal 0.8 × N |"
echo "|---|---|---|---|---|"
cores=$(nproc)
for n in 2 4 8 $cores; do
  [ "$n" -gt "$cores" ] && continue
  oneRuns=() nRuns=()
  for _ in 1 2 3; do
    oneRuns+=("$(once batchRun "$new" 1)")
    nRuns+=("$(once batchRun "$new" "$n")")
  done
  one=$(printf '%s\n' "${oneRuns[@]}" | sort -n | sed -n 2p)
  t=$(printf '%s\n' "${nRuns[@]}" | sort -n | sed -n 2p)
  awk -v n="$n" -v t="$t" -v one="$one" 'BEGIN {
    s = one / t; verdict = s >= 0.8 * n ? "met" : "not met"
    printf "| %d | %.1f | %.1f | %.2f | %.1f %s |\n", n, t / 1000, one / 1000, s, 0.8 * n, verdict }'
done

if [ -n "$old" ]; then
  echo
  "$old" -q -j "$cores" -f ppm --size 256 -o "$work/old-ppm/" "${drawings[@]}"
  "$new" -q -j "$cores" -f ppm --size 256 -o "$work/new-ppm/" "${drawings[@]}"
  "$old" -q -j "$cores" --size 256 -o "$work/old-png/" "${drawings[@]}"
  "$new" -q -j "$cores" --size 256 -o "$work/new-png/" "${drawings[@]}"
  /usr/bin/python3 - "$work/old-ppm" "$work/new-ppm" <<'PY'
import os, sys
old, new = sys.argv[1], sys.argv[2]
largest, differing, names = 0, 0, sorted(os.listdir(old))
for name in names:
    a = open(os.path.join(old, name), 'rb').read()
    b = open(os.path.join(new, name), 'rb').read()
    if a != b:
        differing += 1
        if len(a) != len(b):
            largest = 256
            continue
        largest = max(largest, max(abs(x - y) for x, y in zip(a, b)))
print(f"Thumbnails against the older build: {len(names) - differing} of {len(names)} identical; "
      f"largest per-channel difference {largest}.")
PY
  oldBytes=$(du -sb "$work/old-png" | cut -f1)
  newBytes=$(du -sb "$work/new-png" | cut -f1)
  awk -v a="$oldBytes" -v b="$newBytes" 'BEGIN { printf "PNG bytes of the batch: older %d, new %d (%+.1f%%).\n", a, b, 100 * (b - a) / a }'
fi

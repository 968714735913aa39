#!/usr/bin/env bash
# Instructions per delivered pixel of the reader's whole road (open, picture
# object, every row, shutdown) for each stored form on the benchmark's
# 256 x 256 pictures, counted by callgrind: repeatable, unlike time. 24-bit
# and 5-6-5 rows run the version of their loops the processor offers
# (portable, ssse3, avx2; under valgrind, the processor valgrind presents),
# recorded beside their figures; a figure taken with another version is
# shown but not compared.
#   scripts/callgrind-figures.sh CDR_COUNT            prints the figures
#   scripts/callgrind-figures.sh --write CDR_COUNT    rewrites the checked-in figures
#   scripts/callgrind-figures.sh --check CDR_COUNT    fails when a figure grew by more than 10%
# CDR_COUNT is the cdr_count program of a Release build. Exits 77 without valgrind.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
figures="$here/callgrind-figures.tsv"
mode=print
case "${1:-}" in
  --write) mode=write; shift ;;
  --check) mode=check; shift ;;
esac
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 [--write|--check] CDR_COUNT" >&2
  exit 2
fi
count="$1"
if ! command -v valgrind >/dev/null; then
  echo "callgrind figures: valgrind is not installed, skipped"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Instructions per pixel of one form and content, to two decimals, and the
# version of the row loops that ran.
measure() {
  local out="$work/$1-$2.out" pixels version
  valgrind --tool=callgrind --callgrind-out-file="$out" --instr-atstart=no \
    "$count" "$1" "$2" >"$work/pixels" 2>"$work/log" || { cat "$work/log" >&2; return 1; }
  read -r pixels version <"$work/pixels"
  awk -v px="$pixels" -v v="$version" '/^totals:/ { printf "%.2f\t%s\n", $2 / px, v }' "$out"
}

results="$work/figures.tsv"
printf 'form\tcontent\tinstructions_per_pixel\trow_loops\n' >"$results"
for form in pal1 pal4 pal8 rgb24 rgb565 rle8 rle4; do
  for content in natural noise; do
    printf '%s\t%s\t%s\n' "$form" "$content" "$(measure "$form" "$content")" >>"$results"
  done
done

case $mode in
  print) cat "$results" ;;
  write) cp "$results" "$figures"; cat "$figures" ;;
  check)
    awk -F'\t' 'NR == FNR { if (FNR > 1) { base[$1 "/" $2] = $3; loops[$1 "/" $2] = $4 }; next }
      FNR > 1 {
        key = $1 "/" $2
        if (!(key in base)) { printf "%-16s %8s  (no checked-in figure)\n", key, $3; next }
        if (loops[key] != $4) {
          printf "%-16s %8s  %s loops; checked in with %s loops, not compared\n", key, $3, $4, loops[key]
          next
        }
        limit = base[key] * 1.10
        verdict = $3 > limit ? "GREW more than 10%" : "ok"
        if ($3 > limit) bad = 1
        printf "%-16s %8s  checked in %8s  %s\n", key, $3, base[key], verdict
      }
      END { exit bad }' "$figures" "$results"
    ;;
esac

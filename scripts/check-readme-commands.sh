#!/usr/bin/env bash
# Runs the cdrpreview command lines of README.md as written (the indented
# lines that start with "cdrpreview" or pipe into it), each in a scratch
# folder holding the bundled sample as drawing.cdr, in.cdr and
# drawings/a.cdr, with the tool scripts/run-sample.sh builds first on PATH.
#   scripts/check-readme-commands.sh [TOOL_FOLDER]   (default build/main/tools/cdrpreview)
# Prints ok or FAILED for each, and exits 1 when any failed.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
tools=${1:-build/main/tools/cdrpreview}
case $tools in /*) ;; *) tools=$root/$tools ;; esac
if [ ! -x "$tools/cdrpreview" ]; then
  echo "no $tools/cdrpreview: run scripts/run-sample.sh first" >&2
  exit 1
fi
mapfile -t commands < <(sed -n 's/^    \(\(cat [^|]*| *\)\{0,1\}cdrpreview .*\)$/\1/p' README.md | sed 's/  *#.*$//')
if [ "${#commands[@]}" -eq 0 ]; then
  echo "no cdrpreview command lines found in README.md" >&2
  exit 1
fi
failed=0
for command in "${commands[@]}"; do
  case $command in
    *"| jq"*)
      if ! command -v jq >/dev/null; then
        echo "skipped (jq is not installed): $command"
        continue
      fi ;;
  esac
  work=$(mktemp -d)
  cp examples/sample.cdr "$work/drawing.cdr"
  cp examples/sample.cdr "$work/in.cdr"
  mkdir "$work/drawings"
  cp examples/sample.cdr "$work/drawings/a.cdr"
  if (cd "$work" && PATH="$tools:$PATH" bash -o pipefail -c "$command") >"$work/.log" 2>&1; then
    echo "ok: $command"
  else
    echo "FAILED: $command"
    sed 's/^/    /' "$work/.log"
    failed=1
  fi
  rm -rf "$work"
done
exit $failed

#!/usr/bin/env bash
# Builds and runs every test leg in scripts/legs, in order. A leg exits 0 when
# it passes, 77 when what it needs is absent (it says what), anything else
# when it fails. Usage: scripts/test.sh [LEG-NAME...]
# First installs what the legs it runs need when it is missing
# (.ci/setup.sh, the lists in .ci/packages): every leg's, or the named
# legs'; as root with apt-get, otherwise it says the command to run and
# stops.
# CDR_JOBS: parallel build and test jobs (default: the number of processors).
set -u
cd "$(dirname "$0")/.." || exit 2
export CDR_ROOT="$PWD"
export CDR_JOBS="${CDR_JOBS:-$(nproc)}"

legs=()
if [ $# -gt 0 ]; then
  for name in "$@"; do
    matches=(scripts/legs/*"$name"*.sh)
    [ -e "${matches[0]}" ] || { echo "no leg named $name in scripts/legs" >&2; exit 2; }
    legs+=("${matches[@]}")
  done
else
  legs=(scripts/legs/*.sh)
fi
# Each leg's package list is named after it (10-unit.sh: unit.list).
setup=()
for leg in "${legs[@]}"; do
  name=$(basename "$leg" .sh)
  setup+=("${name#*-}")
done
bash .ci/setup.sh --for "scripts/test.sh (legs ${setup[*]})" build "${setup[@]}" || exit 1

passed=0 failed=0 skipped=0 failures=()
for leg in "${legs[@]}"; do
  name=$(basename "$leg" .sh)
  echo "=== leg $name"
  start=$SECONDS
  bash "$leg"
  status=$?
  took=$((SECONDS - start))
  case $status in
    0) passed=$((passed + 1)); echo "=== leg $name passed (${took}s)" ;;
    77) skipped=$((skipped + 1)); echo "=== leg $name skipped (${took}s)" ;;
    *) failed=$((failed + 1)); failures+=("$name"); echo "=== leg $name FAILED with status $status (${took}s)" ;;
  esac
done

[ ${#failures[@]} -gt 0 ] && echo "failed legs: ${failures[*]}"
echo "legs: $passed passed, $failed failed, $skipped skipped"
[ $failed -eq 0 ]

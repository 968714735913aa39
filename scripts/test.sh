#!/usr/bin/env bash
# Builds and runs every test leg in scripts/legs, in order. A leg exits 0 when
# it passes, 77 when what it needs is absent (it says what), anything else
# when it fails. Usage: scripts/test.sh [LEG-NAME...]
set -u
cd "$(dirname "$0")/.."
export CDR_ROOT="$PWD"
export CDR_JOBS="${CDR_JOBS:-$(nproc)}"

legs=()
if [ $# -gt 0 ]; then
  for name in "$@"; do legs+=(scripts/legs/*"$name"*.sh); done
else
  legs=(scripts/legs/*.sh)
fi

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

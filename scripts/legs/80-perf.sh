#!/usr/bin/env bash
# Instruction counts per delivered pixel under callgrind against the figures
# checked in beside scripts/callgrind-figures.sh; fails when a form's count
# grows by more than 10%. Skips without valgrind.
set -eu
if ! command -v valgrind >/dev/null; then
  echo "perf: valgrind is not installed, skipped"
  exit 77
fi
build="$CDR_ROOT/build/perf-callgrind"
cmake -S "$CDR_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCDR_CALLGRIND_CHECK=ON >/dev/null
cmake --build "$build" -j "$CDR_JOBS" --target cdr_count
ctest --test-dir "$build" -R '^callgrind_figures$' --output-on-failure

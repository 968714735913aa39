#!/usr/bin/env bash
# The 64-bit build, warnings as errors, every ctest test, and the README's
# cdrpreview command lines run as written.
set -eu
build="$CDR_ROOT/build/unit"
cmake -S "$CDR_ROOT" -B "$build" -G Ninja -DCDR_WERROR=ON >/dev/null
cmake --build "$build" -j "$CDR_JOBS"
ctest --test-dir "$build" -j "$CDR_JOBS" --output-on-failure
if [ -x "$build/tools/cdrpreview/cdrpreview" ]; then
  bash "$CDR_ROOT/scripts/check-readme-commands.sh" "$build/tools/cdrpreview"
fi

#!/usr/bin/env bash
# The 64-bit build, warnings as errors, and every ctest test.
set -eu
build="$CDR_ROOT/build/unit"
cmake -S "$CDR_ROOT" -B "$build" -G Ninja -DCDR_WERROR=ON >/dev/null
cmake --build "$build" -j "$CDR_JOBS"
ctest --test-dir "$build" -j "$CDR_JOBS" --output-on-failure

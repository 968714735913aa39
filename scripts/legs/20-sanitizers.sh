#!/usr/bin/env bash
# The whole unit suite under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
build="$CDR_ROOT/build/sanitize"
cmake -S "$CDR_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCDR_WERROR=ON \
  -DCDR_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j "$CDR_JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$build" -j "$CDR_JOBS" --output-on-failure

#!/usr/bin/env bash
# The 32-bit Linux build: module, host libraries and the whole unit suite with
# 4-byte pointers, so every record layout check is compiled, and the host
# harness over the shared object. Skips without a 32-bit toolchain.
set -eu
build="$CDR_ROOT/build/linux32"
bash "$CDR_ROOT/scripts/legs/lib/build-linux32.sh" "$build"
ctest --test-dir "$build" -j "$CDR_JOBS" --output-on-failure

#!/usr/bin/env bash
# The 64-bit build, warnings as errors, every ctest test, the README's
# cdrpreview command lines run as written, and the README's C example built
# as it says (a C-only CMake project and pkg-config) against an install of
# the build's libraries, run over the shared test drawings. A failing part
# fails the leg once the parts after it have run too.
set -eu
build="$CDR_ROOT/build/unit"
cmake -S "$CDR_ROOT" -B "$build" -G Ninja -DCDR_WERROR=ON >/dev/null
cmake --build "$build" -j "$CDR_JOBS"
failed=0
ctest --test-dir "$build" -j "$CDR_JOBS" --output-on-failure || failed=1
if [ -x "$build/tools/cdrpreview/cdrpreview" ]; then
  bash "$CDR_ROOT/scripts/check-readme-commands.sh" "$build/tools/cdrpreview" || failed=1
fi
stage="$build/readme-example/prefix"
rm -rf "$stage"
for component in lib dev; do
  cmake --install "$build" --prefix "$stage" --component "$component" >/dev/null
done
bash "$CDR_ROOT/tests/consumer/check-readme-example.sh" "$stage" "$build/tests/fixtures/out" \
  "$build/readme-example/work" || failed=1
exit $failed

#!/usr/bin/env bash
# The 32-bit unit suite under valgrind memcheck: any invalid read or write,
# use of undefined bytes or leaked block fails the leg. The host's guarded
# blocks are placed against their front guard page here (the other legs
# place them against the back one), so a touch just before any block the
# reader gets traps in every test. Uses the 32-bit build of the linux32 leg
# when there is one, else builds into build/valgrind32. Skips without
# valgrind or a 32-bit toolchain.
set -eu
if ! command -v valgrind >/dev/null; then
  echo "no valgrind (Debian package valgrind): skipping"
  exit 77
fi
build="$CDR_ROOT/build/linux32"
[ -f "$build/CMakeCache.txt" ] || build="$CDR_ROOT/build/valgrind32"

# The suite is the gate: other targets of the tree are other legs' concern.
status=0
bash "$CDR_ROOT/scripts/legs/lib/build-linux32.sh" "$build" >/dev/null 2>&1 || status=$?
[ "$status" = 77 ] && bash "$CDR_ROOT/scripts/legs/lib/build-linux32.sh" "$build"
cmake --build "$build" -j "$CDR_JOBS" --target cdrreader_tests

# GoogleTest prints a test parameter that has no printer of its own as its
# raw bytes, padding included; those reads are the test framework's.
supp="$build/valgrind-gtest.supp"
cat >"$supp" <<'SUPP'
{
   gtest-prints-parameter-padding
   Memcheck:Value4
   ...
   fun:*PrintBytesInObjectTo*
}
{
   gtest-prints-parameter-padding-cond
   Memcheck:Cond
   ...
   fun:*PrintBytesInObjectTo*
}
SUPP

log="$build/valgrind.log"
if ! CDR_GUARDED_END=front valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --suppressions="$supp" "$build/tests/cdrreader_tests" >"$log" 2>&1; then
  grep -E '^==[0-9]+==|FAILED' "$log" | head -n 80
  if grep -q 'libc6-dbg' "$log"; then
    echo "valgrind needs the 32-bit C library's symbols (Debian package libc6-dbg:i386)"
  fi
  echo "valgrind leg failed; the whole log is $log"
  exit 1
fi
# The last summary is the suite's own; those before it are from the death
# tests' children, which die on their guard page as they should.
grep -E '^\[  PASSED' "$log" || true
grep 'ERROR SUMMARY' "$log" | tail -n 1

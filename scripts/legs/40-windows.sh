#!/usr/bin/env bash
# The module as a 32-bit Windows DLL: cross-built with mingw-w64, its export
# and import tables checked, and driven under wine by the host harness over
# drawings whose rows the 64-bit build decoded; then the Windows
# applications for 32- and 64-bit Windows (scripts/build-windows.sh) and
# cdrpreview.exe against the native tool (windows/tests/cdrpreview-exe.sh).
# Skips without the cross compiler; runs the table check and then skips
# without wine.
set -eu
if ! command -v i686-w64-mingw32-g++ >/dev/null; then
  echo "no 32-bit Windows cross compiler (Debian package g++-mingw-w64-i686): skipping"
  exit 77
fi

# The harness is a 32-bit program: its prefix (a fresh one each run, made by
# platform/run-under-wine.sh) is a 32-bit one, which a fresh prefix is not
# by default once 64-bit wine is installed.
export WINEARCH=win32

# wine turns Unix file names into Windows ones through the locale's
# character set: a UTF-8 one, whatever the caller's, so that names such as
# Zeichnung-äöü-日本.cdr reach the programs as they are.
export LC_ALL=C.UTF-8

# The drawings and their expected rows, from the 64-bit build of leg 10.
native="$CDR_ROOT/build/unit"
build="$CDR_ROOT/build/mingw32"
fixtures="$build/fixtures"
cmake -S "$CDR_ROOT" -B "$native" -G Ninja -DCDR_WERROR=ON >/dev/null
cmake --build "$native" -j "$CDR_JOBS" --target cdr_platform_fixtures cdrpreview
rm -rf "$fixtures"
"$native/platform/cdr_platform_fixtures" "$fixtures"

cmake -S "$CDR_ROOT" -B "$build" -G Ninja -DCDR_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$CDR_ROOT/platform/mingw32-toolchain.cmake" -DCDR_FIXTURE_DIR="$fixtures" >/dev/null
cmake --build "$build" -j "$CDR_JOBS"
ctest --test-dir "$build/platform" --output-on-failure

# The Windows applications for both architectures, and cdrpreview.exe under
# wine against the native tool.
if command -v i686-w64-mingw32-g++-posix >/dev/null && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  CDR_WERROR=ON "$CDR_ROOT/scripts/build-windows.sh" "$CDR_ROOT/build/windows"
  for arch in win32 win64; do
    status=0
    CDRPREVIEW_NATIVE="$native/tools/cdrpreview/cdrpreview" CDR_WINDOWS_OUT="$CDR_ROOT/build/windows" \
      bash "$CDR_ROOT/windows/tests/cdrpreview-exe.sh" "$arch" || status=$?
    [ "$status" = 0 ] || [ "$status" = 77 ] || exit "$status"
  done
else
  echo "no mingw-w64 compilers of the posix thread model (Debian packages g++-mingw-w64-i686-posix," \
    "g++-mingw-w64-x86-64-posix): the Windows applications were not built"
fi

if ! command -v wine >/dev/null || { [ -e /usr/lib/wine/wine64 ] && [ ! -e /usr/lib/wine/wine ]; }; then
  echo "the DLL was built and its tables checked, but no 32-bit wine ran the harness: skipping"
  exit 77
fi

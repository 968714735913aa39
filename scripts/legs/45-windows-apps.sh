#!/usr/bin/env bash
# The Windows applications under wine: scripts/build-windows.sh cross-builds
# cdrwic.dll, cdrpreview.exe, the test probes and the two MSIs, then
# windows/tests/apps_test.py checks them for each architecture in a fresh
# prefix of its own: install, registration, decoding, thumbnails, the
# property handler, streams, memory, the installed tool, upgrade,
# uninstall, and coexistence with a drawing program that owns .cdr, with
# whole-registry comparisons (its docstring says what each case checks).
set -eu
# wine turns Unix file names into Windows ones through the locale's
# character set: a UTF-8 one, whatever the caller's, so that names such as
# Zeichnung-äöü-日本.cdr reach the programs as they are.
export LC_ALL=C.UTF-8
need() {
  if ! command -v "$1" >/dev/null; then
    echo "no $1 (Debian package $2): skipping"
    exit 77
  fi
}
need i686-w64-mingw32-g++-posix g++-mingw-w64-i686-posix
need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
need wixl wixl
need msibuild msitools
need wine wine
if [ ! -e /usr/lib/wine/wine ] || [ ! -e /usr/lib/wine/wine64 ]; then
  echo "wine needs both its 32-bit and 64-bit parts here (Debian packages wine32:i386 and wine64): skipping"
  exit 77
fi

root="$CDR_ROOT"
out="$root/build/windows"
CDR_WERROR=ON "$root/scripts/build-windows.sh" "$out"
for arch in win32 win64; do
  cmake --build "$out/$arch-cmake" -j "$CDR_JOBS" --target wic_probe handler_probe >/dev/null
done

# The native tool, whose pictures and descriptions the Windows side must give.
native="$root/build/unit"
cmake -S "$root" -B "$native" -G Ninja -DCDR_WERROR=ON >/dev/null
cmake --build "$native" -j "$CDR_JOBS" --target cdrpreview >/dev/null

args=(--root "$root" --out "$out" --native "$native/tools/cdrpreview/cdrpreview" --work "$root/build/windows-apps-leg")
shared="${CDR_SHARED_DIR:-$root/../shared}"
[ -d "$shared/bmpsuite" ] && args+=(--shared "$shared")
# shellcheck source=lib/fixtures.sh
source "$root/scripts/legs/lib/fixtures.sh"
args+=(--fixtures "$(cdr_fixtures_dir)")
/usr/bin/python3 "$root/windows/tests/apps_test.py" "${args[@]}"
rm -rf "$root"/build/windows-apps-leg/prefix-*

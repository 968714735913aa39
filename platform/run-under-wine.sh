#!/usr/bin/env bash
# Runs a 32-bit Windows program under wine in a fresh, throwaway prefix, with
# its arguments taken as paths of this machine. Exits 77 when wine or its
# 32-bit part is missing. Usage: run-under-wine.sh PROGRAM PATH...
set -u
if ! command -v wine >/dev/null; then
  echo "wine is not installed (Debian packages wine and wine32): skipping"
  exit 77
fi
if [ -e /usr/lib/wine/wine64 ] && [ ! -e /usr/lib/wine/wine ]; then
  echo "wine has no 32-bit part (Debian package wine32, architecture i386): skipping"
  exit 77
fi
program="$1"
shift
args=()
for path in "$@"; do args+=("Z:$(realpath "$path")"); done

prefix=$(mktemp -d)
# With 64-bit wine installed a fresh prefix is 64-bit unless told otherwise.
export WINEARCH=win32 WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null
  rm -rf "$prefix"
}
trap cleanup EXIT
# A fresh prefix is set up on the first start, which takes a while.
timeout 600 wine "$program" "${args[@]}"

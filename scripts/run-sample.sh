#!/usr/bin/env bash
# Builds the project and runs the main job on the bundled sample drawing:
# describes its preview and writes it as build/main/sample.png, then says
# where the tool is and how to install it on PATH.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build/main -G Ninja -DCDR_BUILD_TESTS=OFF >/dev/null
cmake --build build/main -j "$(nproc)"
tool=build/main/tools/cdrpreview/cdrpreview
if [ ! -x "$tool" ]; then
  echo "cdrpreview was not built (it needs libpng: Debian package libpng-dev)" >&2
  exit 1
fi
"$tool" --info examples/sample.cdr
"$tool" -o build/main/sample.png examples/sample.cdr
echo "wrote build/main/sample.png"
echo
echo "cdrpreview is $PWD/$tool"
echo "to have it on PATH (in ~/.local/bin, with its library and manual page):"
echo "    cmake --install build/main --prefix ~/.local"

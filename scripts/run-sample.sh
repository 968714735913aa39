#!/usr/bin/env bash
# Builds the project and runs the main job on the bundled sample drawing:
# describes its preview and writes it as build/main/sample.png, then says
# where the tool is and how to install it on PATH. First installs what the
# build needs (.ci/packages/build.list) when it is missing: as root with
# apt-get; otherwise it says the command to run and stops.
# CDR_JOBS: parallel build jobs (default: the number of processors).
set -eu
cd "$(dirname "$0")/.."
bash .ci/setup.sh --for scripts/run-sample.sh build || exit 1
jobs="${CDR_JOBS:-$(nproc)}"
cmake -S . -B build/main -G Ninja -DCDR_BUILD_TESTS=OFF >/dev/null
cmake --build build/main -j "$jobs"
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

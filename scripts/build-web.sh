#!/usr/bin/env bash
# Builds the reader as WebAssembly with Debian's emscripten, and gathers
# the page, the module and its package.json in build/web (the CMake build
# itself goes beside it, in build/web-wasm). CDR_WERROR=ON makes warnings
# errors; CDR_SANITIZE (e.g. address,undefined) builds with sanitizers.
# Usage: scripts/build-web.sh [OUTPUT-FOLDER]
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/build/web}")"
build="$out-wasm"
if ! command -v emcmake >/dev/null; then
  echo "build-web: no emcmake (Debian package emscripten)" >&2
  exit 1
fi
# Debian's emcc finds its JavaScript packages (acorn) here only.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
emcmake cmake -Wno-dev -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCDR_BUILD_TESTS=OFF \
  -DCDR_WERROR="${CDR_WERROR:-OFF}" -DCDR_SANITIZE="${CDR_SANITIZE:-}" -DCDR_WEB_OUTPUT="$out" >/dev/null
cmake --build "$build" -j "${CDR_JOBS:-$(nproc)}" --target cdrweb
echo "build-web: the page and the module are in $out"

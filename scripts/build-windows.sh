#!/usr/bin/env bash
# Cross-builds the Windows applications with mingw-w64 (posix thread model)
# into build/windows/ARCH/ for ARCH win32 and win64 (the CMake build itself
# goes beside it, in build/windows/ARCH-cmake). Every program and DLL the
# build makes lands in build/windows/ARCH/; a new one is one line in
# `outputs` below. CDR_WERROR=ON makes warnings errors.
# Usage: scripts/build-windows.sh [OUTPUT-FOLDER [ARCH...]]
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/build/windows}")"
shift || true
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(win32 win64)

# What each architecture's build delivers: FILE, made by the CMake target of
# the same name without its extension.
outputs=(
  cdrpreview.exe
  cdrwic.dll
  open_path.exe
)

declare -A compiler=([win32]=i686-w64-mingw32-g++-posix [win64]=x86_64-w64-mingw32-g++-posix)
declare -A package=([win32]=g++-mingw-w64-i686-posix [win64]=g++-mingw-w64-x86-64-posix)

targets=()
for file in "${outputs[@]}"; do targets+=("${file%.*}"); done

for arch in "${arches[@]}"; do
  if [ -z "${compiler[$arch]:-}" ]; then
    echo "build-windows: unknown architecture $arch (win32 or win64)" >&2
    exit 2
  fi
  if ! command -v "${compiler[$arch]}" >/dev/null; then
    echo "build-windows: no ${compiler[$arch]} (Debian package ${package[$arch]})" >&2
    exit 1
  fi
  build="$out/$arch-cmake"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/windows/toolchain-$arch.cmake" \
    -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$out/$arch" \
    -DCDR_WERROR="${CDR_WERROR:-OFF}" >/dev/null
  cmake --build "$build" -j "${CDR_JOBS:-8}" --target "${targets[@]}"
  for file in "${outputs[@]}"; do
    if [ ! -f "$out/$arch/$file" ]; then
      echo "build-windows: $arch/$file was not made" >&2
      exit 1
    fi
  done
done

# Steps over the architectures' outputs (installers) go here, one line each.
# The installers: each architecture's MSI (the 64-bit one carries the 32-bit codec too).
if [ ${#arches[@]} -eq 2 ]; then for arch in win32 win64; do "$root/windows/installer/make-msi.sh" "$out" "$arch"; done; fi

echo "build-windows: ${outputs[*]} in ${arches[*]/#/$out/}"

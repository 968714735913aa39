#!/usr/bin/env bash
# Configures and builds the 32-bit Linux build (module, host and unit tests,
# GoogleTest built from its sources) into $1. Exits 77 when no 32-bit
# toolchain is on the machine.
set -eu
build="$1"
if ! echo 'int main(void){return 0;}' | gcc -m32 -x c - -o /tmp/cdr-m32-check 2>/dev/null; then
  echo "no 32-bit toolchain (Debian package g++-multilib): skipping"
  exit 77
fi
if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
  echo "no GoogleTest sources in /usr/src/googletest (Debian package googletest): skipping"
  exit 77
fi
cmake -S "$CDR_ROOT" -B "$build" -G Ninja -DCDR_WERROR=ON \
  -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32 \
  -DCMAKE_SHARED_LINKER_FLAGS=-m32 -DCDR_GTEST_SOURCE=/usr/src/googletest >/dev/null
cmake --build "$build" -j "$CDR_JOBS"

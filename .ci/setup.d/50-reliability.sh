#!/usr/bin/env bash
# The reliability legs: valgrind with the 32-bit C library's symbols (it
# needs them to run a 32-bit program) and the multilib compilers for the
# 32-bit build it checks; clang with its runtime (libFuzzer and the
# sanitizers) for the fuzz targets.
set -eu
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  apt-get update -qq
fi
apt-get install -y -qq --no-install-recommends \
  valgrind libc6-dbg:i386 g++-multilib googletest clang libclang-rt-14-dev >/dev/null

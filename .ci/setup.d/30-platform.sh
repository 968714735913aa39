#!/usr/bin/env bash
# The 32-bit legs: the multilib compilers for the 32-bit Linux build, the
# mingw-w64 cross compiler for the Windows DLL, and 32-bit wine to run it.
set -eu
export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  g++-multilib g++-mingw-w64-i686 wine wine32:i386 >/dev/null

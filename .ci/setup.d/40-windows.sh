#!/usr/bin/env bash
# The Windows applications: the mingw-w64 compilers of the posix thread
# model (std::thread needs it) for 32- and 64-bit Windows, zlib for them
# (the PNG writer's), 32- and 64-bit wine to run their tests, wixl and
# msibuild for the installers, and mingw-w64-tools (widl) for COM interfaces.
set -eu
export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev \
  wine wine32:i386 wine64 wixl mingw-w64-tools >/dev/null

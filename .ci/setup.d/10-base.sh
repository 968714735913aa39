#!/usr/bin/env bash
# The toolchain and libraries of the 64-bit build and its tests; jq for the
# README's --json example, which the unit leg runs.
set -eu
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  cmake ninja-build g++ clang libgtest-dev googletest libpng-dev libdeflate-dev pkg-config python3 jq >/dev/null

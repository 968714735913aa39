#!/usr/bin/env bash
# Builds the project and runs the main job on the bundled sample drawing.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build/main -G Ninja -DCDR_BUILD_TESTS=OFF >/dev/null
cmake --build build/main -j "$(nproc)"
./build/main/tools/cdrdescribe/cdrdescribe examples/sample.cdr

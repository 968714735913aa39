#!/usr/bin/env bash
# What the windows leg (scripts/legs/40-windows.sh) needs: the build's packages and
# its own, listed in .ci/packages/build.list and .ci/packages/windows.list.
exec bash "$(dirname "$0")/../setup.sh" build windows

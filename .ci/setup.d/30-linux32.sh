#!/usr/bin/env bash
# What the linux32 leg (scripts/legs/30-linux32.sh) needs: the build's packages and
# its own, listed in .ci/packages/build.list and .ci/packages/linux32.list.
exec bash "$(dirname "$0")/../setup.sh" build linux32

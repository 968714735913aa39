#!/usr/bin/env bash
# What the fuzz leg (scripts/legs/60-fuzz.sh) needs: the build's packages and
# its own, listed in .ci/packages/build.list and .ci/packages/fuzz.list.
exec bash "$(dirname "$0")/../setup.sh" build fuzz

#!/usr/bin/env bash
# What the sanitizers leg (scripts/legs/20-sanitizers.sh) needs: the build's packages and
# its own, listed in .ci/packages/build.list and .ci/packages/sanitizers.list.
exec bash "$(dirname "$0")/../setup.sh" build sanitizers

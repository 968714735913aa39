#!/usr/bin/env bash
# What the valgrind leg (scripts/legs/50-valgrind.sh) needs: the build's packages and
# its own, listed in .ci/packages/build.list and .ci/packages/valgrind.list.
exec bash "$(dirname "$0")/../setup.sh" build valgrind

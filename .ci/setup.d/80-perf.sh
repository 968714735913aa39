#!/usr/bin/env bash
# What the perf leg (scripts/legs/80-perf.sh) needs: the build's packages and
# its own, listed in .ci/packages/build.list and .ci/packages/perf.list.
exec bash "$(dirname "$0")/../setup.sh" build perf

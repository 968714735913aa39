#!/usr/bin/env bash
# What the unit leg (scripts/legs/10-unit.sh) needs: the build's packages and
# its own, listed in .ci/packages/build.list and .ci/packages/unit.list.
exec bash "$(dirname "$0")/../setup.sh" build unit

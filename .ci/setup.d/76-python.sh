#!/usr/bin/env bash
# What the python leg (scripts/legs/76-python.sh) needs: the build's packages and
# its own, listed in .ci/packages/build.list and .ci/packages/python.list.
exec bash "$(dirname "$0")/../setup.sh" build python

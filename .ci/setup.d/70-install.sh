#!/usr/bin/env bash
# What the install leg (scripts/legs/70-install.sh) needs: the build's packages and
# its own, listed in .ci/packages/build.list and .ci/packages/install.list.
exec bash "$(dirname "$0")/../setup.sh" build install

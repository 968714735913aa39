#!/usr/bin/env bash
# What the web leg (scripts/legs/78-web.sh) needs: the build's packages and
# its own, listed in .ci/packages/build.list and .ci/packages/web.list.
exec bash "$(dirname "$0")/../setup.sh" build web

#!/usr/bin/env bash
# What the windows-apps leg (scripts/legs/45-windows-apps.sh) needs: the build's packages and
# its own, listed in .ci/packages/build.list and .ci/packages/windows-apps.list.
exec bash "$(dirname "$0")/../setup.sh" build windows-apps

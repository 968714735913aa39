#!/usr/bin/env bash
# What the gtk leg (scripts/legs/72-gtk.sh) needs: the build's packages and
# its own, listed in .ci/packages/build.list and .ci/packages/gtk.list.
exec bash "$(dirname "$0")/../setup.sh" build gtk

#!/usr/bin/env bash
# What the qt leg (scripts/legs/74-qt.sh) needs: the build's packages and
# its own, listed in .ci/packages/build.list and .ci/packages/qt.list.
exec bash "$(dirname "$0")/../setup.sh" build qt

#!/usr/bin/env bash
# The Python leg: headers, venv, setuptools and wheel to build the package
# offline; Pillow, pytest, Dask and its distributed scheduler for its tests;
# mypy for the type hints; the shared MIME database the Pillow plugin takes
# the drawings' type from.
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends \
  g++ python3-dev python3-venv python3-setuptools python3-wheel \
  python3-pil python3-pytest python3-dask python3-distributed mypy shared-mime-info >/dev/null

#!/usr/bin/env bash
# The Windows applications' leg beyond 40-windows.sh: msibuild (Debian
# package msitools) adds to the MSIs what wixl cannot write.
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends wixl msitools >/dev/null

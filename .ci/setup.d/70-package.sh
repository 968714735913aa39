#!/usr/bin/env bash
# The install leg: dpkg-shlibdeps for the Debian package's dependencies,
# pkg-config for the consumer built from the .pc file, binutils' readelf
# for the soname, file for cpack's look at what it packs, lintian for the
# packages' lint, shared-mime-info for the MIME fallback's check.
set -eu
apt-get install -y -qq --no-install-recommends dpkg-dev pkgconf binutils file lintian shared-mime-info >/dev/null

#!/usr/bin/env bash
# The web leg: emscripten for the WebAssembly build, Node and npm for its
# tests and for fetching puppeteer-core, Chromium for the page, a font for
# its screenshot. A Node installed from elsewhere brings its own npm, which
# Debian's npm package would conflict with: only what is missing is added.
set -eu
export DEBIAN_FRONTEND=noninteractive
packages=(emscripten chromium fonts-dejavu-core)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null

#!/usr/bin/env bash
# The Qt leg: Qt 5 for the image-format plugin and the viewer; KDE
# Frameworks' KIO and extra-cmake-modules for the thumbnail plugin; kio and
# kio-extras (KIO's thumbnail worker, which KIO::filePreview runs) for the
# thumbnail test; dbus for its session bus; Xvfb and ImageMagick for the
# viewer's screenshot; a font for the viewer's caption.
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends \
  qtbase5-dev libkf5kio-dev extra-cmake-modules kio kio-extras dbus xvfb imagemagick \
  fonts-dejavu-core >/dev/null

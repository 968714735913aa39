#!/usr/bin/env bash
# The GTK leg: gdk-pixbuf's development files for the loader, and the
# desktop's programs its tests drive: gdk-pixbuf-thumbnailer, GNOME's
# thumbnail factory through python3-gi (with bubblewrap for its sandbox),
# tumbler under a D-Bus session, and Eye of GNOME under Xvfb with
# ImageMagick's import for the screenshot and x11-utils' xwininfo.
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends \
  pkgconf libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin shared-mime-info libglib2.0-bin \
  python3-gi gir1.2-gdkpixbuf-2.0 gir1.2-gnomedesktop-3.0 bubblewrap \
  dbus-daemon dbus-bin tumbler eog xvfb xauth x11-utils imagemagick dpkg-dev >/dev/null

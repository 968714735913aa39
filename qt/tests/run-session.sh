#!/bin/sh
# Runs a test in a desktop session of its own: private HOME and XDG
# folders (so no settings or thumbnail cache of the machine's user are read
# or written), its own D-Bus session bus, Qt's offscreen platform.
#   run-session.sh PROGRAM [ARGUMENT...]
set -eu
if ! command -v dbus-run-session >/dev/null; then
  echo "run-session: dbus-run-session is not installed (Debian package dbus)"
  exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for d in home config cache data state runtime; do mkdir -p "$root/$d"; done
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" \
  XDG_DATA_HOME="$root/data" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime" \
  QT_QPA_PLATFORM=offscreen
dbus-run-session -- "$@"

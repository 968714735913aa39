#!/bin/sh
# cdrview's desktop entry and icon as a desktop reads them, in a session of
# its own (run-session.sh: private XDG folders): the entry is valid (where
# desktop-file-validate is installed), lists every MIME type of drawings,
# and once in the user's applications folder GIO offers cdrview for each
# type (the "Open with" of GNOME's and Xfce's file managers, where
# desktop-file-utils is installed; KDE's, and the icon, are in the
# thumbnail test).
#   viewer-desktop-entry.sh CDRVIEW DESKTOP-FILE TYPE...
set -eu
viewer="$1" entry="$2"
shift 2
# The entry's TryExec finds cdrview on the PATH, as installed.
PATH="$(dirname "$viewer"):$PATH"
export PATH
fail() { echo "viewer-desktop-entry: $*" >&2; exit 1; }

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
else
  echo "viewer-desktop-entry: desktop-file-validate is not installed (Debian package desktop-file-utils): not run"
fi
grep -qx 'Exec=cdrview %f' "$entry" || fail "$entry does not run cdrview on a file"
grep -qx 'Icon=cdrview' "$entry" || fail "$entry names another icon"
for type in "$@"; do
  grep -q "^MimeType=\(.*;\)\?$type;" "$entry" || fail "$entry does not list $type"
done

apps="$XDG_DATA_HOME/applications"
mkdir -p "$apps"
cp "$entry" "$apps/cdrview.desktop"
# GIO reads which applications take a type from the applications folder's
# mimeinfo.cache, which update-desktop-database writes (dpkg runs it for
# every package that installs a desktop entry).
if command -v gio >/dev/null && command -v update-desktop-database >/dev/null; then
  update-desktop-database "$apps"
  for type in "$@"; do
    gio mime "$type" >"$HOME/gio.txt" 2>&1 || true
    grep -q 'cdrview.desktop' "$HOME/gio.txt" || { cat "$HOME/gio.txt" >&2; fail "GIO does not offer cdrview for $type"; }
  done
  echo "viewer-desktop-entry: GIO offers cdrview.desktop for each type of drawings"
else
  echo "viewer-desktop-entry: gio or update-desktop-database is not installed (Debian packages libglib2.0-bin, desktop-file-utils): GIO's offer is not checked"
fi

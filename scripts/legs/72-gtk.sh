#!/usr/bin/env bash
# GTK desktops: the gdk-pixbuf loader's tests on a module cache of the
# system's loaders and this one; gdk-pixbuf's own suites over the fixtures
# and the shared corpus (gtk/tests/gdk-pixbuf/suites.py: Debian's
# gdk-pixbuf-tests and this project's pixbuf-lowmem); then the desktop's own
# programs on drawings (gtk/tests/desktop_test.py): gdk-pixbuf-thumbnailer, GNOME's
# thumbnail factory with and without its sandbox, tumbler over D-Bus, and
# Eye of GNOME under Xvfb. As root in CI the loader's Debian package (with
# the module's) is installed for the sandboxed factory, which sees only
# /usr, and removed at the end: its thumbnailer entry alone must make
# GNOME's thumbnails, and its trigger must refresh gdk-pixbuf's loader
# cache both times.
# CDR_GTK_SCREENSHOT=1 also writes the viewer's screenshot to docs/.
set -eu
root="$CDR_ROOT"
build="$root/build/gtk"
debs="$root/build/gtk-deb"
shared="$root/../shared"

if ! pkg-config --exists gdk-pixbuf-2.0 2>/dev/null; then
  echo "gtk: no gdk-pixbuf development files (Debian packages pkgconf, libgdk-pixbuf-2.0-dev): skipping"
  exit 77
fi
if ! /usr/bin/python3 -c 'import gi' 2>/dev/null; then
  echo "gtk: no python3-gi for /usr/bin/python3: skipping"
  exit 77
fi

cmake -S "$root" -B "$build" -G Ninja -DCDR_WERROR=ON >/dev/null
cmake --build "$build" -j "$CDR_JOBS" --target pixbufloader-cdr cdrpreview gtk_loader_tests cdr_fixtures pixbuf_lowmem
ctest --test-dir "$build" -L gtk -j "$CDR_JOBS" --output-on-failure

loader_cache="$(pkg-config --variable=gdk_pixbuf_cache_file gdk-pixbuf-2.0)"
cached() { grep -q 'libpixbufloader-cdr\.so"' "$loader_cache"; }
installed_here=0
remove_package() {
  [ "$installed_here" = 1 ] || return 0
  installed_here=0
  dpkg -P cdrreader-gdk-pixbuf libcdrreader0 >/dev/null
  if cached; then
    echo "gtk: $loader_cache still lists the loader after the package's removal" >&2
    return 1
  fi
  echo "gtk: package removed; gdk-pixbuf's loader cache no longer lists the loader"
}
trap remove_package EXIT

if [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ] && command -v dpkg-deb >/dev/null; then
  if dpkg -s cdrreader-gdk-pixbuf >/dev/null 2>&1; then
    echo "gtk: cdrreader-gdk-pixbuf is installed already: the sandboxed case uses it, and it stays"
  else
    cmake -S "$root" -B "$debs" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCDR_BUILD_TESTS=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
    cmake --build "$debs" -j "$CDR_JOBS"
    rm -rf "$debs/packages"
    cpack -G DEB --config "$debs/CPackConfig.cmake" -B "$debs/packages" >"$debs/cpack.log" 2>&1 ||
      { cat "$debs/cpack.log" >&2; exit 1; }
    # The loader, with its thumbnailer entry, and the module it depends on:
    # no tool.
    debs_used=("$debs"/packages/{libcdrreader0,cdrreader-gdk-pixbuf}_*.deb)
    deb="${debs_used[1]}"
    if cached; then
      echo "gtk: $loader_cache lists the loader before the package is installed" >&2
      exit 1
    fi
    dpkg -i "${debs_used[@]}" >/dev/null
    installed_here=1
    cached || { echo "gtk: installing $(basename "$deb") left the loader out of $loader_cache" >&2; exit 1; }
    echo "gtk: $(basename "$deb") installed; its trigger put the loader into gdk-pixbuf's loader cache"
  fi
else
  echo "gtk: not root in CI: the Debian package is not installed, so the sandboxed factory case skips"
fi

# The shared drawings, for gdk-pixbuf's own suites and the desktop's
# thumbnailers.
. "$root/scripts/legs/lib/fixtures.sh"
CDR_FIXTURES="$(cdr_fixtures_dir)"
export CDR_FIXTURES
suite_args=(--build "$build" --lowmem "$build/gtk/tests/gdk-pixbuf/pixbuf-lowmem")
[ -d "$shared/bmpsuite" ] && suite_args+=(--shared "$shared")
/usr/bin/python3 "$root/gtk/tests/gdk-pixbuf/suites.py" "${suite_args[@]}"
args=(--build "$build" --root "$root" --screenshot "$build/viewer.png")
[ -d "$shared/bmpsuite" ] && args+=(--shared "$shared")
/usr/bin/python3 "$root/gtk/tests/desktop_test.py" "${args[@]}"
remove_package
if [ "${CDR_GTK_SCREENSHOT:-}" = 1 ] && [ -f "$build/viewer.png" ]; then
  cp "$build/viewer.png" "$root/docs/gtk-viewer.png"
  echo "gtk: docs/gtk-viewer.png updated"
fi

#!/usr/bin/env bash
# The project as users take it: installs a Release build to a staging
# prefix and checks what landed there, builds a separate consumer project
# against the installed CMake package (and a C program against the
# pkg-config file) and runs them on the sample drawing, builds the Debian
# package and checks its listing, and zips the 32-bit Windows DLL when the
# mingw toolchain is there.
set -eu
root="$CDR_ROOT"
build="$root/build/install-main"
stage="$root/build/stage"
consumer="$root/build/install-consumer"
debs="$root/build/package-deb"
expected="$root/tests/consumer/installed-files.txt"
check="$root/tests/consumer/check-listing.sh"
project="$root/tests/consumer/project"
sample="$root/examples/sample.cdr"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "install: $*" >&2; exit 1; }
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

# Configured for /usr, as the Debian package wants; the staging install
# puts the same tree under another prefix.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCDR_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
# Only what is installed: the module, the product host and picture libraries and the
# tool, when its libraries were found.
targets=(cdrreader cdrhost cdrpicture)
ninja -C "$build" -t targets all | grep -q '^cdrpreview:' && targets+=(cdrpreview)
ninja -C "$build" -t targets all | grep -q '^pixbufloader-cdr:' && targets+=(pixbufloader-cdr)
ninja -C "$build" -t targets all | grep -q '^cdrqtimageformat:' && targets+=(cdrqtimageformat cdrthumbnail)
cmake --build "$build" -j "$CDR_JOBS" --target "${targets[@]}"
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null

version="$(cache_value CMAKE_PROJECT_VERSION)"
major="${version%%.*}"
libdir="$(cache_value CMAKE_INSTALL_LIBDIR)"
[ -n "$version" ] && [ -n "$libdir" ] || fail "no version or library folder in $build/CMakeCache.txt"
echo "install: version $version, libraries in $libdir"

changelog_version="$(sed -n 's/^## \[\([0-9][0-9.]*\)\].*/\1/p' "$root/CHANGELOG.md" | head -n 1)"
[ "$changelog_version" = "$version" ] ||
  fail "CHANGELOG.md's newest entry is '$changelog_version', the project is $version"

# The expected list, with the tool and its man page when the tree has them.
cp "$expected" "$work/expected.txt"
[ -x "$build/tools/cdrpreview/cdrpreview" ] && echo "bin/cdrpreview" >>"$work/expected.txt"
[ -f "$root/docs/cdrpreview.1" ] && echo "share/man/man1/cdrpreview.1" >>"$work/expected.txt"
# The GTK loader and the thumbnailer entry, when gdk-pixbuf and the tool were found.
loader_dir="$(cache_value CDR_PIXBUF_LOADER_DIR)"
[ -f "$build/gtk/libpixbufloader-cdr.so" ] && echo "$loader_dir/libpixbufloader-cdr.so" >>"$work/expected.txt"
[ -f "$build/gtk/cdrpreview.thumbnailer" ] && echo "share/thumbnailers/cdrpreview.thumbnailer" >>"$work/expected.txt"
# The Qt image plugin and the KIO thumbnail plugin, when Qt and KF5 were found.
qt_plugin_dir="$(cache_value CDR_QT_PLUGIN_DIR)"
[ -n "$(find "$build/qt" -name libcdrimageformat.so 2>/dev/null)" ] &&
  echo "$qt_plugin_dir/imageformats/libcdrimageformat.so" >>"$work/expected.txt"
[ -n "$(find "$build/qt" -name cdrthumbnail.so 2>/dev/null)" ] &&
  echo "$qt_plugin_dir/kf5/thumbcreator/cdrthumbnail.so" >>"$work/expected.txt"

(cd "$stage" && find . -mindepth 1 | sed 's|^\./||') >"$work/staged.txt"
bash "$check" "$work/expected.txt" "$libdir" "$version" "$work/staged.txt" "staged install"

# What an application links carries none of the test host.
bash "$root/tests/consumer/check-no-test-machinery.sh" nm "$stage/$libdir/libcdrpicture.a" "$stage/$libdir/libcdrhost.a"

soname="$(readelf -d "$stage/$libdir/libcdrreader.so.$version" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')"
[ "$soname" = "libcdrreader.so.$major" ] || fail "soname is '$soname', expected libcdrreader.so.$major"

# The installed tool runs from an installed tree with no library path set.
check_tool() {
  local prefix="$1" said
  said="$(env -u LD_LIBRARY_PATH "$prefix/bin/cdrpreview" --version)"
  [ "$said" = "cdrpreview $version" ] || fail "the tool in $prefix says '$said'"
  rm -f "$work/sample.png"
  env -u LD_LIBRARY_PATH "$prefix/bin/cdrpreview" -q -o "$work/sample.png" "$sample"
  [ "$(head -c 4 "$work/sample.png" | od -An -tx1 | tr -d ' ')" = "89504e47" ] ||
    fail "the tool in $prefix wrote no PNG of the sample"
  echo "install: the tool in $prefix runs and converts the sample"
}

# A separate project finds the package under a prefix, links it and reads
# the sample.
check_consumer() {
  local prefix="$1" dir="$2"
  rm -rf "$dir"
  cmake -S "$project" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCDR_REQUIRED_VERSION="$version" >/dev/null
  cmake --build "$dir"
  "$dir/describe_drawing" "$sample" 320 240 8
  "$dir/refuse_empty_c"
  "$dir/show_preview_c" "$sample" >"$work/show.txt"
  grep -qx "320 x 240, 8 bits per pixel, compression none, first pixel [0-9]*,[0-9]*,[0-9]*" "$work/show.txt" ||
    fail "the picture library's C example says: $(cat "$work/show.txt")"
  echo "install: a project built against $prefix reads the sample"
}

[ -x "$stage/bin/cdrpreview" ] && check_tool "$stage"
check_consumer "$stage" "$consumer"
if cmake -S "$project" -B "$work/newer" -G Ninja -DCMAKE_PREFIX_PATH="$stage" \
    -DCDR_REQUIRED_VERSION="$((major + 1)).0" >"$work/newer.log" 2>&1; then
  fail "find_package accepted version $((major + 1)).0 of an installed $version"
fi
echo "install: find_package refuses version $((major + 1)).0"

if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH="$stage/$libdir/pkgconfig"
  [ "$(pkg-config --modversion cdrreader)" = "$version" ] || fail "pkg-config gives another version"
  # shellcheck disable=SC2046
  cc -Wall -Wextra -Werror -o "$work/refuse_empty_pc" "$project/refuse_empty.c" \
    $(pkg-config --cflags --libs cdrreader) -Wl,-rpath,"$(pkg-config --variable=libdir cdrreader)"
  "$work/refuse_empty_pc"
  # shellcheck disable=SC2046
  cc -Wall -Wextra -Werror -o "$work/show_preview_pc" "$project/show_preview.c" \
    $(pkg-config --cflags --libs cdrpicture) -Wl,-rpath,"$(pkg-config --variable=libdir cdrpicture)"
  "$work/show_preview_pc" "$sample"
  echo "install: C programs build from the pkg-config files alone"
else
  echo "install: pkg-config is not installed (Debian package pkgconf): pkg-config check skipped"
fi

# The Debian package holds the same tree under /usr.
if command -v dpkg-deb >/dev/null; then
  rm -rf "$debs"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$debs" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
  deb="$(ls "$debs"/*.deb)"
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed -e 's|^\./usr/||' -e 's|/$||' >"$work/deb.txt"
  bash "$check" "$work/expected.txt" "$libdir" "$version" "$work/deb.txt" "$(basename "$deb")"
  # Unpacked anywhere, the package's tree works as the staged one does.
  dpkg-deb -x "$deb" "$work/deb-root"
  [ -x "$work/deb-root/usr/bin/cdrpreview" ] && check_tool "$work/deb-root/usr"
  check_consumer "$work/deb-root/usr" "$debs/consumer"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
  if [ -f "$build/gtk/libpixbufloader-cdr.so" ]; then
    dpkg-deb -I "$deb" triggers | grep -qxF "activate-noawait /usr/$loader_dir" ||
      fail "the package does not activate gdk-pixbuf's trigger on /usr/$loader_dir"
    echo "install: the package activates gdk-pixbuf's loader-cache trigger"
  fi
  echo "install: $(basename "$deb") depends on: $(dpkg-deb -f "$deb" Depends)"
else
  echo "install: dpkg-deb is not installed: Debian package skipped"
fi

# The zip of the 32-bit Windows DLL and its header.
toolchain="$root/platform/mingw32-toolchain.cmake"
if [ -f "$toolchain" ] && command -v i686-w64-mingw32-g++ >/dev/null; then
  mingw="$root/build/package-mingw32"
  cmake -S "$root" -B "$mingw" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCDR_BUILD_TESTS=OFF >/dev/null
  cmake --build "$mingw" -j "$CDR_JOBS" --target cdrreader
  rm -rf "$mingw/packages"
  cpack -G ZIP --config "$mingw/CPackConfig.cmake" -B "$mingw/packages" >"$work/cpack-zip.log" 2>&1 ||
    { cat "$work/cpack-zip.log" >&2; fail "cpack -G ZIP failed"; }
  zip="$mingw/packages/cdrreader-$version-win32.zip"
  [ -f "$zip" ] || fail "no $zip"
  cmake -E tar tf "$zip" | sed -e "s|^cdrreader-$version-win32/||" -e 's|/$||' >"$work/zip.txt"
  printf '%s\n' bin/cdrreader.dll include/cdrreader.h >"$work/expected-zip.txt"
  bash "$check" "$work/expected-zip.txt" lib "$version" "$work/zip.txt" "$(basename "$zip")"
  (cd "$work" && cmake -E tar xf "$zip")
  i686-w64-mingw32-objdump -f "$work/cdrreader-$version-win32/bin/cdrreader.dll" | grep -q 'file format pei-i386' ||
    fail "the zipped DLL is not a 32-bit Windows DLL"
else
  echo "install: no mingw-w64 i686 toolchain (g++-mingw-w64-i686, platform/): Windows zip skipped"
fi

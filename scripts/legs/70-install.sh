#!/usr/bin/env bash
# The project as users take it: installs a Release build to a staging
# prefix and checks what landed there, builds a separate consumer project
# against the installed CMake package (and a C program against the
# pkg-config file) and runs them on the sample drawing, builds the Debian
# packages and checks them (their files, lint, installs and purges), checks
# the MIME fallback, and zips the 32-bit Windows DLL when the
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
ninja -C "$build" -t targets all | grep -q '^cdrqtimageformat:' && targets+=(cdrqtimageformat cdrthumbnail cdrview)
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
[ -x "$build/tools/cdrpreview/cdrpreview" ] && echo "share/man/man1/cdrpreview.1.gz" >>"$work/expected.txt"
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
[ -n "$(find "$build/qt" -name cdrview -type f 2>/dev/null)" ] &&
  printf '%s\n' bin/cdrview share/man/man1/cdrview.1.gz >>"$work/expected.txt"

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

# The Debian packages, split as distributions split image codecs: together
# they hold the same tree under /usr, each file in the package it belongs
# to (tests/consumer/package-files.txt), each with its copyright file and
# changelog; cpack warns of nothing and lintian finds no error.
loader_cache="$(pkg-config --variable=gdk_pixbuf_cache_file gdk-pixbuf-2.0 2>/dev/null || true)"
cached() { [ -n "$loader_cache" ] && grep -q 'libpixbufloader-cdr\.so"' "$loader_cache"; }
if command -v dpkg-deb >/dev/null; then
  rm -rf "$debs"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$debs" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
  if grep -i -A3 'warning' "$work/cpack.log" >&2; then fail "cpack warned while making the packages"; fi
  owners="$root/tests/consumer/package-files.txt"
  : >"$work/deb.txt"
  for deb in "$debs"/*.deb; do
    pkg="$(dpkg-deb -f "$deb" Package)"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$pkg's version is not $version"
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed -e 's|^\./usr/||' >"$work/deb-$pkg.txt"
    cat "$work/deb-$pkg.txt" >>"$work/deb.txt"
    read -r -a patterns <<<"$(sed -n "s/^$pkg //p" "$owners" | sed "s|LIBDIR|$libdir|g")"
    [ ${#patterns[@]} -gt 0 ] || fail "$owners names no files of $pkg"
    while IFS= read -r path; do
      owned=0
      # shellcheck disable=SC2254
      for pattern in "${patterns[@]}" "share/doc/$pkg/*"; do
        case "$path" in $pattern) owned=1; break ;; esac
      done
      [ $owned = 1 ] || fail "$pkg holds $path, which belongs to another package"
    done <"$work/deb-$pkg.txt"
    for doc in copyright changelog.gz; do
      grep -qxF "share/doc/$pkg/$doc" "$work/deb-$pkg.txt" || fail "$pkg has no share/doc/$pkg/$doc"
    done
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$pkg/copyright" | grep -qx "License: MIT" ||
      fail "$pkg's copyright file does not name the MIT licence"
    echo "install: $pkg depends on: $(dpkg-deb -f "$deb" Depends)"
  done
  bash "$check" "$work/expected.txt" "$libdir" "$version" "$work/deb.txt" "the Debian packages"

  # Unpacked anywhere, the packages' tree works as the staged one does.
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$work/deb-root"; done
  [ -x "$work/deb-root/usr/bin/cdrpreview" ] && check_tool "$work/deb-root/usr"
  check_consumer "$work/deb-root/usr" "$debs/consumer"
  if [ -f "$build/gtk/libpixbufloader-cdr.so" ]; then
    dpkg-deb -I "$debs"/cdrreader-gdk-pixbuf_*.deb triggers | grep -qxF "activate-noawait /usr/$loader_dir" ||
      fail "the loader's package does not activate gdk-pixbuf's trigger on /usr/$loader_dir"
    echo "install: the loader's package activates gdk-pixbuf's loader-cache trigger"
  fi

  if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$debs"/*.deb 2>/dev/null | sort -u >"$work/lintian.txt" || true
    if grep '^E:' "$work/lintian.txt" >&2; then fail "lintian finds errors in the packages"; fi
    echo "install: lintian finds no error; its warnings: $(grep -c '^W:' "$work/lintian.txt")"
    sed 's/^/install:   /' "$work/lintian.txt"
  else
    echo "install: lintian is not installed (Debian package lintian): the packages' lint skipped"
  fi

  # What installing the tool alone brings: its package's dependencies,
  # followed down, as Debian's archive states them.
  if command -v apt-cache >/dev/null; then
    deps="$(dpkg-deb -f "$debs"/cdrpreview_*.deb Depends | tr ',' '\n' | sed -e 's/(.*)//' -e 's/|.*//' -e 's/ //g' |
      grep -v '^libcdrreader0$' || true)"
    # shellcheck disable=SC2086
    closure="$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
      --no-replaces --no-enhances $deps 2>/dev/null | grep -v '^ ' | grep -v '^<' | sort -u | wc -l)"
    echo "install: cdrpreview needs $((closure + 2)) packages in all, itself and libcdrreader0 included"
  fi

  # Each package installs alone, with what it depends on, and its purge
  # leaves none of its files (as root in CI, where changing the system is
  # the point).
  if [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    for deb in "$debs"/*.deb; do
      pkg="$(dpkg-deb -f "$deb" Package)"
      if dpkg -s "$pkg" >/dev/null 2>&1 || dpkg -s libcdrreader0 >/dev/null 2>&1; then
        echo "install: $pkg or libcdrreader0 is installed already: $pkg's install and purge skipped"
        continue
      fi
      apt-get install -y -qq --no-install-recommends "$(ls "$debs"/libcdrreader0_*.deb)" "$deb" \
        >"$work/apt-$pkg.log" 2>&1 || { cat "$work/apt-$pkg.log" >&2; fail "$pkg does not install"; }
      dpkg-query -L "$pkg" >"$work/files-$pkg.txt"
      case "$pkg" in
        cdrpreview) [ "$(cdrpreview --version)" = "cdrpreview $version" ] || fail "the installed tool does not run" ;;
        cdrreader-gdk-pixbuf) cached || fail "installing $pkg left the loader out of $loader_cache" ;;
      esac
      apt-get purge -y -qq "$pkg" libcdrreader0 >>"$work/apt-$pkg.log" 2>&1 ||
        { cat "$work/apt-$pkg.log" >&2; fail "$pkg does not purge"; }
      dpkg -s "$pkg" >/dev/null 2>&1 && fail "$pkg is still known to dpkg after its purge"
      while IFS= read -r path; do
        [ -d "$path" ] || [ ! -e "$path" ] || fail "purging $pkg left $path"
      done <"$work/files-$pkg.txt"
      [ "$pkg" = cdrreader-gdk-pixbuf ] && cached && fail "purging $pkg left the loader in $loader_cache"
      echo "install: $pkg installs alone and its purge leaves none of its files"
    done
  else
    echo "install: not root in CI: the packages' installs and purges are left to CI"
  fi
else
  echo "install: dpkg-deb is not installed: Debian packages skipped"
fi

# Where the system's MIME database has no type for drawings, the tool's
# install brings a definition of image/x-cdr and the thumbnailer entry
# names it; where it has one (above), neither happens.
grep -q '^share/mime' "$work/staged.txt" && fail "the staged install brings a MIME type though the system has one"
if [ -f "$build/gtk/cdrpreview.thumbnailer" ] && command -v update-mime-database >/dev/null; then
  fallback="$root/build/install-mime-fallback"
  mkdir -p "$work/no-mime"
  cmake -S "$root" -B "$fallback" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCDR_BUILD_TESTS=OFF \
    -DCDR_MIME_DIR="$work/no-mime" >/dev/null
  cmake --build "$fallback" -j "$CDR_JOBS" --target cdrpreview
  cmake --install "$fallback" --prefix "$work/mime-stage" --component cli >/dev/null
  [ -f "$work/mime-stage/share/mime/packages/cdrreader.xml" ] ||
    fail "without a MIME type on the system, the tool's install brings none"
  grep -qx 'MimeType=image/x-cdr;' "$work/mime-stage/share/thumbnailers/cdrpreview.thumbnailer" ||
    fail "the thumbnailer entry does not name image/x-cdr alone: $(grep MimeType "$work/mime-stage/share/thumbnailers/cdrpreview.thumbnailer")"
  update-mime-database "$work/mime-stage/share/mime" >/dev/null 2>&1
  grep -qx '50:image/x-cdr:\*\.cdr' "$work/mime-stage/share/mime/globs2" ||
    fail "the installed definition gives *.cdr no type"
  grep -q 'image/x-cdr' "$work/mime-stage/share/mime/magic" || fail "the installed definition has no signature"
  echo "install: without a type on the system, image/x-cdr is installed, known by name and signature, and named by the thumbnailer"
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

#!/usr/bin/env bash
# The project as users take it: configures a Release build for /usr with the
# package preset (and checks that the README's cmake line gives the same
# layout), installs it to a staging prefix and checks what landed there,
# builds a separate consumer project against the installed CMake package
# and the README's C example as a C-only project and with pkg-config, runs
# them on the sample and the shared drawings, builds the Debian packages
# and checks them (each file in its package, descriptions, lint, the
# dependency closures, and, as root in CI, each README install line run as
# written and purged, the system left as it was), checks the MIME fallback,
# and zips the 32-bit Windows DLL when the mingw toolchain is there.
set -eu
root="$CDR_ROOT"
build="$root/build/install-main"
stage="$root/build/stage"
consumer="$root/build/install-consumer"
debs="$root/build/package-deb"
expected="$root/tests/consumer/installed-files.txt"
check="$root/tests/consumer/check-listing.sh"
example="$root/tests/consumer/check-readme-example.sh"
project="$root/tests/consumer/project"
sample="$root/examples/sample.cdr"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "install: $*" >&2; exit 1; }
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "${2:-$build}/CMakeCache.txt"; }

# The package preset's configuration, without the tests (the other legs
# run them); the README's cmake line for the packages gives the same
# install layout: the same prefix and folders.
(cd "$root" && cmake --preset package -B "$build" -DCDR_BUILD_TESTS=OFF >/dev/null)
cmake -S "$root" -B "$work/readme-route" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCDR_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
layout() { grep -E '^(CMAKE_INSTALL_PREFIX|CMAKE_INSTALL_[A-Z]+DIR|CDR_[A-Z0-9_]+_DIR):' "$1/CMakeCache.txt" | sort; }
layout "$build" >"$work/layout-preset.txt"
layout "$work/readme-route" >"$work/layout-readme.txt"
diff "$work/layout-preset.txt" "$work/layout-readme.txt" >&2 ||
  fail "the package preset and the README's cmake line give different install layouts"
grep -qx 'CMAKE_INSTALL_PREFIX:PATH=/usr' "$work/layout-preset.txt" || fail "the package preset does not configure for /usr"
echo "install: the package preset and the README's route give the same layout ($(grep '^CMAKE_INSTALL_LIBDIR' "$work/layout-preset.txt"))"

# Only what is installed: the module, the product host and picture
# libraries, and the tool and plug-ins whose libraries were found.
ninja -C "$build" -t targets all | sed -n 's/^\([^:]*\):.*/\1/p' >"$work/targets.txt"
targets=(cdrreader cdrhost cdrpicture cdrpicture_shared)
for target in cdrpreview pixbufloader-cdr cdrqtimageformat cdrqt6imageformat cdrthumbnail cdrview; do
  grep -qx "$target" "$work/targets.txt" && targets+=("$target")
done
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
# Whether the system's MIME database, read by the build, has a type for
# *.cdr files; where it has none, the tool brings a definition of its own.
mime_globs="$(cache_value CDR_MIME_DIR)/globs2"
system_mime_type=0
grep -qE '^[0-9]+:[^:]+:\*\.cdr(:.*)?$' "$mime_globs" 2>/dev/null && system_mime_type=1
[ -f "$build/gtk/libpixbufloader-cdr.so" ] && [ $system_mime_type = 0 ] &&
  echo "share/mime/packages/cdrreader.xml" >>"$work/expected.txt"
# The GTK loader and the thumbnailer entry, when gdk-pixbuf and the tool were found.
loader_dir="$(cache_value CDR_PIXBUF_LOADER_DIR)"
[ -f "$build/gtk/libpixbufloader-cdr.so" ] && echo "$loader_dir/libpixbufloader-cdr.so" >>"$work/expected.txt"
[ -f "$build/gtk/libpixbufloader-cdr.so" ] &&
  echo "share/thumbnailers/cdrreader-gdk-pixbuf.thumbnailer" >>"$work/expected.txt"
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
bash "$root/tests/consumer/check-no-test-machinery.sh" nm "$stage/$libdir/libcdrpicture.a" \
  "$stage/$libdir/libcdrhost.a" "$stage/$libdir/libcdrpicture.so.$version"

for library in cdrreader cdrpicture; do
  soname="$(readelf -d "$stage/$libdir/lib$library.so.$version" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')"
  [ "$soname" = "lib$library.so.$major" ] || fail "lib$library's soname is '$soname', expected lib$library.so.$major"
done
# The shared picture library exports its C and C++ APIs alone (and their
# version node).
others="$(nm -D --defined-only "$stage/$libdir/libcdrpicture.so.$version" | awk '{ print $3 }' |
  grep -vE '^(cdrp_[a-z0-9_]+|_ZN[K]?10cdrpicture.*|CDRPICTURE_0)(@.*)?$' || true)"
[ -z "$others" ] || fail "libcdrpicture.so exports more than its APIs: $(echo "$others" | head -n 5 | tr '\n' ' ')"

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
# the sample; the README's C example builds as it says and reads the
# shared drawings as their manifest says.
# shellcheck source=lib/fixtures.sh
. "$root/scripts/legs/lib/fixtures.sh"
fixtures="$(cdr_fixtures_dir)"
check_consumer() {
  local prefix="$1" dir="$2"
  rm -rf "$dir"
  cmake -S "$project" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCDR_REQUIRED_VERSION="$version" >/dev/null
  cmake --build "$dir"
  "$dir/describe_drawing" "$sample" 320 240 8
  "$dir/refuse_empty_c"
  "$dir/show_preview" "$sample" >"$work/show.txt"
  grep -qx "320 x 240, 8 bits per pixel, compression none, first pixel [0-9]*,[0-9]*,[0-9]*" "$work/show.txt" ||
    fail "the picture library's C++ API says: $(cat "$work/show.txt")"
  bash "$example" "$prefix" "$fixtures" "$dir-readme-example" "${@:3}"
  echo "install: a project built against $prefix reads the sample"
}

[ -x "$stage/bin/cdrpreview" ] && check_tool "$stage"
check_consumer "$stage" "$consumer"
if cmake -S "$project" -B "$work/newer" -G Ninja -DCMAKE_PREFIX_PATH="$stage" \
    -DCDR_REQUIRED_VERSION="$((major + 1)).0" >"$work/newer.log" 2>&1; then
  fail "find_package accepted version $((major + 1)).0 of an installed $version"
fi
echo "install: find_package refuses version $((major + 1)).0"

export PKG_CONFIG_PATH="$stage/$libdir/pkgconfig"
[ "$(pkg-config --modversion cdrreader)" = "$version" ] || fail "pkg-config gives another version"
cflags="$(pkg-config --cflags cdrreader | sed 's/ *$//')"
[ "$cflags" = "-I$stage/include" ] || fail "pkg-config --cflags cdrreader gives '$cflags', not -I$stage/include"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror -o "$work/refuse_empty_pc" "$project/refuse_empty.c" \
  $(pkg-config --cflags --libs cdrreader) -Wl,-rpath,"$(pkg-config --variable=libdir cdrreader)"
"$work/refuse_empty_pc"
unset PKG_CONFIG_PATH
echo "install: C programs build from the pkg-config files alone"

# The Debian packages, split as distributions split image codecs: together
# they hold the same tree under /usr, each file in the package it belongs
# to (tests/consumer/package-files.txt) and in no other, each with its
# copyright file, changelog and own summary; cpack warns of nothing and
# lintian finds no error.
loader_cache="$(pkg-config --variable=gdk_pixbuf_cache_file gdk-pixbuf-2.0 2>/dev/null || true)"
cached() { [ -n "$loader_cache" ] && grep -q 'libpixbufloader-cdr\.so"' "$loader_cache"; }
if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null || ! command -v file >/dev/null; then
  echo "install: no dpkg-deb, dpkg-shlibdeps or file (Debian packages dpkg-dev, file; .ci/packages/install.list): Debian packages skipped"
else
  # The packages this build makes: one for each component it has files for.
  packages=(libcdrreader0 libcdrreader-dev)
  for target_package in cdrpreview:cdrpreview pixbufloader-cdr:cdrreader-gdk-pixbuf \
      cdrqtimageformat:cdrreader-qt5 cdrqt6imageformat:cdrreader-qt6 cdrthumbnail:cdrreader-kio cdrview:cdrview; do
    grep -qx "${target_package%%:*}" "$work/targets.txt" && packages+=("${target_package#*:}")
  done
  rm -rf "$debs"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$debs" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
  if grep -i -A3 'warning' "$work/cpack.log" >&2; then fail "cpack warned while making the packages"; fi
  made="$(for deb in "$debs"/*.deb; do dpkg-deb -f "$deb" Package; done | sort)"
  [ "$made" = "$(printf '%s\n' "${packages[@]}" | sort)" ] ||
    fail "cpack made the packages $(tr "\n" " " <<<"$made"), not ${packages[*]}"
  owners="$root/tests/consumer/package-files.txt"
  : >"$work/deb.txt"
  : >"$work/summaries.txt"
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
    # Its own summary, and a description under it.
    dpkg-deb -f "$deb" Description >"$work/description.txt"
    [ "$(wc -l <"$work/description.txt")" -ge 2 ] || fail "$pkg has a summary but no description"
    head -n 1 "$work/description.txt" >>"$work/summaries.txt"
    echo "install: $pkg: $(head -n 1 "$work/description.txt"); depends on: $(dpkg-deb -f "$deb" Depends)"
  done
  [ -z "$(sort "$work/summaries.txt" | uniq -d)" ] || fail "packages share a summary: $(sort "$work/summaries.txt" | uniq -d)"
  [ -z "$(sort "$work/deb.txt" | uniq -d)" ] || fail "files in two packages: $(sort "$work/deb.txt" | uniq -d | tr '\n' ' ')"
  bash "$check" "$work/expected.txt" "$libdir" "$version" "$work/deb.txt" "the Debian packages"
  # The image plugin's package needs Qt alone.
  if [ -f "$debs/cdrreader-qt5_${version}_$(dpkg --print-architecture).deb" ]; then
    ! dpkg-deb -f "$debs"/cdrreader-qt5_*.deb Depends | grep -qE 'libkf5|libqt5widgets' ||
      fail "cdrreader-qt5 depends on more than Qt's libraries: $(dpkg-deb -f "$debs"/cdrreader-qt5_*.deb Depends)"
  fi

  # Unpacked anywhere, the packages' tree works as the staged one does.
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$work/deb-root"; done
  [ -x "$work/deb-root/usr/bin/cdrpreview" ] && check_tool "$work/deb-root/usr"
  check_consumer "$work/deb-root/usr" "$debs/consumer" --no-pkg-config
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

  # The README's install lines: each package is on one of them, with the
  # packages it needs of this project.
  mapfile -t lines < <(sed -n 's/^    sudo \(apt\(-get\)\{0,1\} install \.\/build\/deb\/.*\)$/\1/p' "$root/README.md" |
    sed 's/  *#.*$//')
  named="$(printf '%s\n' "${lines[@]}" | grep -o '\./build/deb/[a-z0-9.+-]*_' | sed 's|^\./build/deb/||; s/_$//' | sort -u)"
  for pkg in "${packages[@]}"; do
    grep -qx "$pkg" <<<"$named" || fail "README.md has no install line for $pkg"
  done
  # The packages a line names (./build/deb/NAME_*.deb), and their files here.
  line_packages() { grep -o '\./build/deb/[a-z0-9.+-]*_' <<<"$1" | sed 's|^\./build/deb/||; s/_$//'; }
  line_debs() { local pkg; for pkg in $(line_packages "$1"); do compgen -G "$debs/${pkg}_*.deb" || return 1; done; }

  # What each line installs on a minimal system, as apt-get works it out
  # (the same on every machine): from a state of nothing installed, what
  # Debian's required packages and the line's take, less what the required
  # packages alone take. The image plugin's line installs no more than
  # Qt's own further image plugins do (kimageformat-plugins), where the
  # archive lists them.
  apt-cache dumpavail 2>/dev/null | awk 'BEGIN { RS = ""; FS = "\n" }
    /(^|\n)Priority: required(\n|$)/ { for (i = 1; i <= NF; i++) if ($i ~ /^Package: /) print substr($i, 10) }' |
    sort -u >"$work/required.txt"
  : >"$work/status-empty"
  installs() {
    # shellcheck disable=SC2046
    apt-get install -s -q --no-install-recommends -o Dir::State::status="$work/status-empty" \
      -o Debug::NoLocking=1 $(cat "$work/required.txt") "$@" 2>/dev/null | grep -c '^Inst ' || true
  }
  minimal="$(installs)"
  closure() {
    local n
    n="$(installs "$@")"
    if [ "$n" -gt "$minimal" ]; then echo $((n - minimal)); else echo 0; fi
  }
  summary=""
  for line in "${lines[@]}"; do
    found="$(line_debs "$line")" || continue
    mapfile -t files <<<"$found"
    n="$(closure "${files[@]}")"
    [ "$n" -gt 0 ] || { summary=""; break; }
    last="$(line_packages "$line" | tail -n 1)"
    summary+=" $last $n,"
    [ "$last" = cdrreader-qt5 ] && qt5_closure=$n
  done
  if [ -n "$summary" ]; then
    echo "install: packages each README line installs on a minimal system ($minimal packages), named by its last package:${summary%,}"
    reference="$(closure kimageformat-plugins)"
    if [ "$reference" -gt 0 ] && [ -n "${qt5_closure:-}" ]; then
      echo "install: kimageformat-plugins brings $reference"
      [ "$qt5_closure" -le "$reference" ] ||
        fail "cdrreader-qt5 brings $qt5_closure packages, more than kimageformat-plugins' $reference"
    fi
  else
    echo "install: apt-get cannot work out what the packages bring here (no package lists?): closures skipped"
  fi

  # The README's install lines, run as written (sudo aside) from a folder
  # whose build/deb holds these packages. Each line installs with what it pulls in, and purging all it added
  # leaves dpkg's list as it was and none of the packages' files (as root
  # in CI, where changing the system is the point).
  if [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    mkdir -p "$work/lines/build"
    ln -s "$debs" "$work/lines/build/deb"
    listing() { dpkg-query -W -f='${db:Status-Status} ${Package}:${Architecture} ${Version}\n' | grep '^installed ' | sort; }
    for line in "${lines[@]}"; do
      mapfile -t line_packages < <(line_packages "$line")
      skip=""
      line_debs "$line" >/dev/null || skip="not all its packages are built here"
      for pkg in "${line_packages[@]}"; do
        dpkg -s "$pkg" >/dev/null 2>&1 && skip="$pkg is installed already"
      done
      if [ -n "$skip" ]; then
        echo "install: skipped ($skip): $line"
        continue
      fi
      listing >"$work/before.txt"
      (cd "$work/lines" && DEBIAN_FRONTEND=noninteractive bash -c "${line/ install / install -y -q }") \
        >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "the README's line does not install: $line"; }
      listing >"$work/after.txt"
      mapfile -t added < <(comm -13 "$work/before.txt" "$work/after.txt" | awk '{ print $2 }')
      : >"$work/files.txt"
      for pkg in "${line_packages[@]}"; do
        dpkg-query -L "$pkg" >>"$work/files.txt" || fail "$pkg is not installed after: $line"
        case "$pkg" in
          cdrpreview) [ "$(cdrpreview --version)" = "cdrpreview $version" ] || fail "the installed tool does not run" ;;
          cdrreader-gdk-pixbuf) cached || fail "installing $pkg left the loader out of $loader_cache" ;;
        esac
      done
      apt-get purge -y -q "${added[@]}" >>"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log" >&2; fail "what '$line' installed does not purge"; }
      listing >"$work/purged.txt"
      diff "$work/before.txt" "$work/purged.txt" >&2 || fail "after '$line' and its purge, dpkg's list differs"
      while IFS= read -r path; do
        [ -d "$path" ] || [ ! -e "$path" ] || fail "purging ${line_packages[*]} left $path"
      done <"$work/files.txt"
      cached && fail "purging ${line_packages[*]} left the loader in $loader_cache"
      echo "install: '$line' installs ${#added[@]} packages; purged, the system is as it was"
    done
  else
    echo "install: not root in CI: the README's install lines are run in CI only"
  fi
fi

# A build configured for another prefix than /usr makes no Debian
# packages: cpack says how to configure it instead.
cmake -S "$root" -B "$work/local-prefix" -G Ninja -DCDR_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr/local >/dev/null
if cpack -G DEB --config "$work/local-prefix/CPackConfig.cmake" -B "$work/refused" >"$work/refused.log" 2>&1; then
  fail "cpack made Debian packages of a build configured for /usr/local"
fi
grep -q 'need a build configured for /usr' "$work/refused.log" ||
  { cat "$work/refused.log" >&2; fail "cpack refused a build for /usr/local without saying why"; }
echo "install: cpack refuses Debian packages of a build for /usr/local, saying how to configure it"

# Where the system's MIME database has no type for drawings, the loader's
# install brings a definition of image/x-cdr and its thumbnailer entry
# names it; where it has one (above), neither happens.
if [ $system_mime_type = 1 ] && grep -q '^share/mime' "$work/staged.txt"; then
  fail "the staged install brings a MIME type though the system has one"
fi
if [ -f "$build/gtk/libpixbufloader-cdr.so" ] && command -v update-mime-database >/dev/null; then
  fallback="$root/build/install-mime-fallback"
  mkdir -p "$work/no-mime"
  cmake -S "$root" -B "$fallback" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCDR_BUILD_TESTS=OFF \
    -DCDR_MIME_DIR="$work/no-mime" >/dev/null
  cmake --build "$fallback" -j "$CDR_JOBS" --target pixbufloader-cdr
  cmake --install "$fallback" --prefix "$work/mime-stage" --component gtk >/dev/null
  [ -f "$work/mime-stage/share/mime/packages/cdrreader.xml" ] ||
    fail "without a MIME type on the system, the loader's install brings none"
  entry="$work/mime-stage/share/thumbnailers/cdrreader-gdk-pixbuf.thumbnailer"
  grep -qx 'MimeType=image/x-cdr;' "$entry" ||
    fail "the thumbnailer entry does not name image/x-cdr alone: $(grep MimeType "$entry")"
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

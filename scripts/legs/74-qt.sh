#!/usr/bin/env bash
# Qt and KDE: builds the image-format plugin for Qt 5 and for Qt 6, the KIO
# thumbnail plugin and the viewer with warnings as errors and runs their
# tests (QImageReader against expected pictures with each Qt, the handler
# under failing allocations, a read test after kimageformats' (file and
# sequential device), our own, KIO::filePreview in a D-Bus session of its
# own, the viewer's messages, desktop entry and window under Xvfb checked by
# a screenshot); runs the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer; installs to a staging folder and makes the
# Debian packages, and checks that Qt 5, Qt 6 and KIO load the plugins from
# there.
set -eu
root="$CDR_ROOT"
build="$root/build/qt"
sanitize="$root/build/qt-sanitize"
stage="$root/build/qt-stage"
debs="$root/build/qt-deb"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "qt: $*" >&2; exit 1; }

# The shared drawings, for the tests run outside ctest.
. "$root/scripts/legs/lib/fixtures.sh"
CDR_FIXTURES="$(cdr_fixtures_dir)"
export CDR_FIXTURES
# Configured for /usr as a Debian package wants; the staging install puts
# the same tree under another prefix. Installing does not build the whole
# tree: the leg builds what is installed and what it tests.
configure() {
  cmake -S "$root" -B "$1" -G Ninja -DCDR_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${@:2}" >"$work/configure.log"
}
configure "$build"
ninja -C "$build" -t targets all | sed 's/:.*//' >"$work/targets"
has() { grep -qx "$1" "$work/targets"; }
if ! has cdr_qt_thumbnail_test; then
  grep -E 'left out' "$work/configure.log" | sed 's/^-- /qt: /'
  echo "qt: the Qt plugins or their tests are not part of this build (packages in .ci/setup.d/74-qt.sh): skipping"
  exit 77
fi
if ! has cdrqt6imageformat; then
  grep -E 'Qt 6.*left out' "$work/configure.log" | sed 's/^-- /qt: /' >&2
  fail "the Qt 6 image plugin is not part of this build (Debian's qt6-base-dev)"
fi

qt_targets=(cdrqtimageformat cdrqt6imageformat cdrthumbnail cdrview cdr_fixtures
  cdr_qt_image_plugin_test cdr_qt6_image_plugin_test cdr_qt_low_memory_test cdr_qt6_low_memory_test
  cdr_qt_readtest cdr_qt6_readtest cdr_qt_readtest_pairs cdr_qt6_readtest_pairs cdr_qt_thumbnail_test
  cdr_qt_read cdr_qt6_read)
installed=(cdrreader cdrhost cdrpicture cdrpicture_shared)
has cdrpreview && installed+=(cdrpreview)
cmake --build "$build" -j "$CDR_JOBS" --target "${qt_targets[@]}" "${installed[@]}"
ctest --test-dir "$build" -R '^(qt|qt6)\.' --output-on-failure

configure "$sanitize" -DCMAKE_BUILD_TYPE=Debug -DCDR_SANITIZE=address,undefined
cmake --build "$sanitize" -j "$CDR_JOBS" --target "${qt_targets[@]}"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$sanitize" -R '^(qt|qt6)\.' --output-on-failure

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
plugin_dir="$(cache CDR_QT_PLUGIN_DIR)"
plugin6_dir="$(cache CDR_QT6_PLUGIN_DIR)"
image_plugin="$plugin_dir/imageformats/libcdrimageformat.so"
image_plugin6="$plugin6_dir/imageformats/libcdrimageformat.so"
thumbnail_plugin="$plugin_dir/kf5/thumbcreator/cdrthumbnail.so"
viewer_files=(bin/cdrview share/applications/cdrview.desktop share/icons/hicolor/scalable/apps/cdrview.svg
  share/man/man1/cdrview.1.gz)

# Qt programs and KIO find the plugins in a tree laid out as installed:
# a program of Qt's alone reads the sample through each Qt's image plugin,
# which finds the module in the tree's library folder; the tree's cdrview
# shows it; the thumbnail test (metadata and thumbnails made in process)
# loads the thumbnail plugin.
check_tree() {
  local prefix="$1" what="$2"
  for path in "$image_plugin" "$image_plugin6" "$thumbnail_plugin" "${viewer_files[@]}"; do
    [ -f "$prefix/$path" ] || fail "$what has no $path"
  done
  for qt in qt qt6; do
    local dir="$plugin_dir"
    [ "$qt" = qt6 ] && dir="$plugin6_dir"
    read_out="$(env -u LD_LIBRARY_PATH QT_PLUGIN_PATH="$prefix/$dir" "$build/qt/tests/cdr_${qt}_read" \
      "$root/examples/sample.cdr" 2>&1)" || fail "$qt: no picture through the plugin in $what: $read_out"
    [ "$read_out" = "cdr 320x240" ] || fail "$qt read the sample through the plugin in $what as: $read_out"
  done
  rm -f "$work/ready"
  env -u LD_LIBRARY_PATH QT_PLUGIN_PATH="$prefix/$plugin_dir" QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/cdrview" --ready "$work/ready" "$root/examples/sample.cdr" 2>"$work/viewer.log" &
  local viewer=$!
  until [ -s "$work/ready" ]; do
    kill -0 "$viewer" 2>/dev/null || { cat "$work/viewer.log" >&2; fail "cdrview could not show the sample with the plugin in $what"; }
    sleep 0.1
  done
  kill "$viewer"
  wait "$viewer" 2>/dev/null || true
  [ "$(sed -n 1p "$work/ready" | cut -d' ' -f3-4)" = "320 240" ] || fail "cdrview showed $(sed -n 1p "$work/ready") from $what"
  env -u LD_LIBRARY_PATH QT_PLUGIN_PATH="$prefix/$plugin_dir" \
    sh "$root/qt/tests/run-session.sh" "$build/qt/tests/cdr_qt_thumbnail_test" metadata createdInProcess >"$work/thumbnail.log" 2>&1 ||
    { cat "$work/thumbnail.log" >&2; fail "the thumbnail plugin in $what does not load or make thumbnails"; }
  echo "qt: $what: Qt 5 reads the sample through $image_plugin, Qt 6 through $image_plugin6, KIO loads $thumbnail_plugin"
}

rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null
check_tree "$stage" "the staged install"

# The packages: each of the agreed components in its own (cmake/packaging.cmake
# names them), with the files of its component and no other's.
if ! command -v dpkg-deb >/dev/null; then
  echo "qt: dpkg-deb is not installed: the Debian packages' plugins are not checked"
  exit 0
fi
components="$(sed -n 's/^set(CPACK_COMPONENTS_ALL "\(.*\)")$/\1/p' "$build/CPackConfig.cmake" | tr ';' ' ')"
for component in qt5 qt6 kio viewer; do
  case " $components " in
    *" $component "*) ;;
    *) echo "qt: this build's packaging (cmake/packaging.cmake) makes no package of the component $component" \
         "(it makes: $components): the Debian packages are not checked"
       exit 0 ;;
  esac
done
rm -rf "$debs"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$debs" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
# package: the files it must hold
declare -A holds=(
  [cdrreader-qt5]="$image_plugin"
  [cdrreader-qt6]="$image_plugin6"
  [cdrreader-kio]="$thumbnail_plugin"
  [cdrview]="${viewer_files[*]}"
)
all_files=("$image_plugin" "$image_plugin6" "$thumbnail_plugin" "${viewer_files[@]}")
for package in "${!holds[@]}"; do
  deb="$(ls "$debs/${package}_"*.deb 2>/dev/null)" || fail "cpack made no package $package"
  dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/deb.txt"
  for path in "${all_files[@]}"; do
    case " ${holds[$package]} " in
      *" $path "*) grep -qx "./usr/$path" "$work/deb.txt" || fail "$(basename "$deb") lacks /usr/$path" ;;
      *) ! grep -qx "./usr/$path" "$work/deb.txt" || fail "$(basename "$deb") holds /usr/$path, another package's" ;;
    esac
  done
  dpkg-deb -x "$deb" "$work/deb-root"
  echo "qt: $(basename "$deb") depends on: $(dpkg-deb -f "$deb" Depends)"
done
# The image plugins need Qt's libraries and nothing of KDE's or Qt's widgets.
for package in cdrreader-qt5 cdrreader-qt6; do
  depends="$(dpkg-deb -f "$(ls "$debs/${package}_"*.deb)" Depends)"
  case "$depends" in
    *libkf5*|*libqt5widgets*|*libqt6widgets*) fail "$package depends on more than Qt's image libraries: $depends" ;;
  esac
done
dpkg-deb -x "$(ls "$debs"/libcdrreader0_*.deb)" "$work/deb-root"
check_tree "$work/deb-root/usr" "the Debian packages cdrreader-qt5, cdrreader-qt6, cdrreader-kio and cdrview"

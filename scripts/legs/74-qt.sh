#!/usr/bin/env bash
# Qt and KDE: builds the image-format plugin, the KIO thumbnail plugin and
# the viewer with warnings as errors and runs their tests (QImageReader
# against expected pictures, KIO::filePreview in a D-Bus session of its own,
# the viewer's window under Xvfb checked by a screenshot); runs the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer; installs to a
# staging folder and makes the Debian package, and checks that both carry
# both plugins and that Qt and KIO load them from there.
set -eu
root="$CDR_ROOT"
build="$root/build/qt"
sanitize="$root/build/qt-sanitize"
stage="$root/build/qt-stage"
debs="$root/build/qt-deb"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "qt: $*" >&2; exit 1; }

qt_targets=(cdrqtimageformat cdrthumbnail cdrview cdr_qt_image_plugin_test cdr_qt_thumbnail_test)
# Configured for /usr as a Debian package wants; the staging install puts
# the same tree under another prefix. Installing does not build the whole
# tree: the leg builds what is installed and what it tests.
configure() {
  cmake -S "$root" -B "$1" -G Ninja -DCDR_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${@:2}" >"$work/configure.log"
}
configure "$build"
if ! ninja -C "$build" -t targets all | grep -q '^cdr_qt_thumbnail_test:'; then
  grep -E 'left out' "$work/configure.log" | sed 's/^-- /qt: /'
  echo "qt: the Qt plugins or their tests are not part of this build (packages in .ci/setup.d/74-qt.sh): skipping"
  exit 77
fi
installed=(cdrreader cdrhost cdrpicture)
ninja -C "$build" -t targets all | grep -q '^cdrpreview:' && installed+=(cdrpreview)
cmake --build "$build" -j "$CDR_JOBS" --target "${qt_targets[@]}" "${installed[@]}"
ctest --test-dir "$build" -R '^qt\.' --output-on-failure

configure "$sanitize" -DCMAKE_BUILD_TYPE=Debug -DCDR_SANITIZE=address,undefined
cmake --build "$sanitize" -j "$CDR_JOBS" --target "${qt_targets[@]}"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$sanitize" -R '^qt\.' --output-on-failure

plugin_dir="$(sed -n 's/^CDR_QT_PLUGIN_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")"
image_plugin="$plugin_dir/imageformats/libcdrimageformat.so"
thumbnail_plugin="$plugin_dir/kf5/thumbcreator/cdrthumbnail.so"

# Qt programs and KIO find the plugins in a tree laid out as installed:
# the viewer reads the sample through the image plugin, the thumbnail test
# (metadata and thumbnails made in process) loads the thumbnail plugin,
# each finding the module beside them in the tree's library folder.
check_tree() {
  local prefix="$1" what="$2"
  [ -f "$prefix/$image_plugin" ] || fail "$what has no $image_plugin"
  [ -f "$prefix/$thumbnail_plugin" ] || fail "$what has no $thumbnail_plugin"
  rm -f "$work/ready"
  env -u LD_LIBRARY_PATH QT_PLUGIN_PATH="$prefix/$plugin_dir" QT_QPA_PLATFORM=offscreen \
    "$build/qt/viewer/cdrview" --ready "$work/ready" "$root/examples/sample.cdr" 2>"$work/viewer.log" &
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
  echo "qt: $what: Qt reads the sample through $image_plugin and KIO loads $thumbnail_plugin"
}

rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null
check_tree "$stage" "the staged install"

if command -v dpkg-deb >/dev/null; then
  rm -rf "$debs"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$debs" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
  # The Qt package, unpacked with the module's package it depends on.
  deb="$(ls "$debs"/cdrreader-qt5_*.deb)"
  dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/deb.txt"
  for path in "$image_plugin" "$thumbnail_plugin" bin/cdrview; do
    grep -qx "./usr/$path" "$work/deb.txt" || fail "$(basename "$deb") lacks /usr/$path"
  done
  dpkg-deb -x "$deb" "$work/deb-root"
  dpkg-deb -x "$(ls "$debs"/libcdrreader0_*.deb)" "$work/deb-root"
  check_tree "$work/deb-root/usr" "$(basename "$deb")"
  echo "qt: $(basename "$deb") depends on: $(dpkg-deb -f "$deb" Depends)"
else
  echo "qt: dpkg-deb is not installed: the Debian package's plugins are not checked"
fi

#!/usr/bin/env bash
# cdrview as a user meets it on the command line: --help and --version
# without a display, a clear line and no abort without one, one line naming
# the file and why for every shared fixture it cannot show (the manifest's
# reason, whether the image plugin refused the drawing or the file is no
# drawing at all), a folder named as a folder, a missing file, and the
# caption (size, bits per pixel, compression) of the sample it shows.
#   viewer-messages.sh CDRVIEW PLUGIN-DIR SAMPLE FIXTURES-DIR VERSION
set -u
viewer="$1" plugins="$2" sample="$3" fixtures="$4" version="$5"
work="$(mktemp -d)"
viewer_pid=
trap '[ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "viewer-messages: $*" >&2; exit 1; }
headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
mkdir -m 700 "$work/runtime"
offscreen() { XDG_RUNTIME_DIR="$work/runtime" QT_PLUGIN_PATH="$plugins" QT_QPA_PLATFORM=offscreen "$@"; }

# A run of VIEWER FILE that must exit 1 saying exactly the line given and
# nothing else (with "mentions": the one line naming FILE, whatever other
# libraries print).
expect_line() {
  local line="$1" run="$2" viewer="$3" file="$4" only="${5:-}"
  "$run" "$viewer" "$file" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" = 1 ] || { cat "$work/err" >&2; fail "cdrview $file exited with $status, not 1"; }
  local said="$work/err"
  if [ "$only" = mentions ]; then
    grep -F -- "$file" "$work/err" >"$work/said" || true
    said="$work/said"
  fi
  [ "$(cat "$said")" = "$line" ] || { echo "wanted: $line" >&2; echo "got:" >&2; cat "$work/err" >&2; fail "cdrview $file said otherwise"; }
}

headless "$viewer" --help >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; fail "--help without a display failed"; }
grep -q -- '--ready <file>' "$work/out" && grep -q 'drawing' "$work/out" || fail "--help printed: $(cat "$work/out")"
headless "$viewer" --version >"$work/out" 2>&1 || fail "--version without a display failed: $(cat "$work/out")"
[ "$(cat "$work/out")" = "cdrview $version" ] || fail "--version printed: $(cat "$work/out")"
expect_line "cdrview: no display to show the drawing on (neither DISPLAY nor WAYLAND_DISPLAY is set)" \
  headless "$viewer" "$sample"
x_without_display() { env -u DISPLAY QT_QPA_PLATFORM=xcb "$@"; }
expect_line "cdrview: no display to show the drawing on (QT_QPA_PLATFORM names a window system whose variable is not set)" \
  x_without_display "$viewer" "$sample"
offscreen "$viewer" --no-such-option "$sample" 2>"$work/err"
status=$?
[ "$status" = 2 ] && [ "$(cat "$work/err")" = "cdrview: Unknown option 'no-such-option'. (cdrview --help says more)" ] ||
  fail "an unknown option gave status $status and: $(cat "$work/err")"
echo "viewer-messages: --help and --version answer without a display; without one a drawing is refused in one line; a wrong option exits 2"

mkdir "$work/folder"
expect_line "cdrview: $work/folder: a folder, not a drawing" offscreen "$viewer" "$work/folder"
expect_line "cdrview: $work/missing.cdr: No such file or directory" offscreen "$viewer" "$work/missing.cdr"

if [ -n "$fixtures" ] && [ -f "$fixtures/manifest.tsv" ]; then
  checked=0
  tab="$(printf '\t')"
  while IFS="$tab" read -r name status width height top_down rows message; do
    case "$status" in
      status|CDRP_OK) continue ;;
      # No drawing at all: Qt's other plugins try it first (and libpng, say,
      # may print a line of its own); cdrview's is the one line naming it.
      CDRP_TOO_SHORT|CDRP_NOT_RIFF|CDRP_OTHER_RIFF)
        expect_line "cdrview: $fixtures/$name.cdr: $message" offscreen "$viewer" "$fixtures/$name.cdr" mentions ;;
      *) expect_line "cdrview: $fixtures/$name.cdr: $message" offscreen "$viewer" "$fixtures/$name.cdr" ;;
    esac
    checked=$((checked + 1))
  done <"$fixtures/manifest.tsv"
  [ "$checked" -ge 20 ] || fail "only $checked refused fixtures in the manifest"
  echo "viewer-messages: one line with the file and the manifest's reason for each of $checked fixtures"
else
  echo "viewer-messages: no fixtures folder: the refused fixtures are not checked"
fi

# Started here, not through offscreen(), so that $! is the viewer itself.
XDG_RUNTIME_DIR="$work/runtime" QT_PLUGIN_PATH="$plugins" QT_QPA_PLATFORM=offscreen \
  "$viewer" --ready "$work/ready" "$sample" 2>"$work/err" &
viewer_pid=$!
until [ -s "$work/ready" ]; do
  kill -0 "$viewer_pid" 2>/dev/null || { cat "$work/err" >&2; fail "cdrview ended before showing the sample"; }
  sleep 0.1
done
caption="$(sed -n 3p "$work/ready")"
[ "$caption" = "$(basename "$sample"): 320 × 240 pixels, 8 bits per pixel, no compression" ] ||
  fail "the caption reads: $caption"
echo "viewer-messages: the caption reads \"$caption\""

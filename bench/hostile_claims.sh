#!/usr/bin/env bash
# Wall time and peak memory of every reading path on the shared fixtures'
# hostile drawings (a few bytes to 64 KiB whose headers claim up to 2^31 - 1
# rows), beside a genuine 8200 x 8200 drawing of 8.4 MB. A benchmark, not a
# test: it prints figures and fails on none of them.
#   bench/hostile_claims.sh [BUILD] [VENV]
# BUILD: a CMake build folder (default build/main, as scripts/run-sample.sh
#   makes it) for the tool, the gdk-pixbuf loader and the Qt plugin;
# VENV: a virtual environment with the Python package installed.
# The web module is taken from build/web/cdrreader.mjs (scripts/build-web.sh).
# A path whose build is missing is skipped and says so. Each run is ended
# after 120 s (shown as "killed").
# Prints a tab-separated table: drawing, bytes, path, seconds, peak KiB,
# outcome (exit status and the reason from standard error).
set -u
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/main}
venv=${2:-}
case $build in /*) ;; *) build=$root/$build ;; esac
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export CDR_ROOT=$root
# shellcheck source=../scripts/legs/lib/fixtures.sh
source scripts/legs/lib/fixtures.sh
fixtures=$(cdr_fixtures_dir) || { echo "hostile_claims: the fixtures could not be made" >&2; exit 1; }

# The genuine drawing of a claimed size: 8200 x 8200 at 1 bit, every row stored.
/usr/bin/python3 - "$scratch/genuine-8200x8200-1bit.cdr" "$root/tests/fixtures" <<'EOF'
import sys
sys.path.insert(0, sys.argv[2])
import cdr_drawings
w = h = 8200
stride = (w + 31) // 32 * 4
rows = b"".join(bytes(((x * 7 + y) & 0xFF) for x in range(stride)) for y in range(64))
pixels = (rows * (h // 64 + 1))[: stride * h]
header = cdr_drawings.info_header(w, h, 1, colours=2, image_size=len(pixels))
palette = cdr_drawings.stored_palette([(0, 0, 0), (255, 255, 255)])
open(sys.argv[1], "wb").write(cdr_drawings.drawing(header + palette + pixels, tail=False))
EOF
drawings=("$fixtures"/hostile-*.cdr "$scratch/genuine-8200x8200-1bit.cdr")

# The paths there are: a name, and a command that reads $IN and may write $OUT.
paths=()
tool=$build/tools/cdrpreview/cdrpreview
if [ -x "$tool" ]; then
  paths+=("tool thumbnail" "\"$tool\" --size 256 \"\$IN\" \"\$OUT\"")
  paths+=("tool full" "\"$tool\" -o \"\$OUT.png\" \"\$IN\"")
else
  echo "skipped: the tool ($tool is not built)" >&2
fi
loader=$build/gtk/libpixbufloader-cdr.so
query=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0 2>/dev/null || true)
if [ -f "$loader" ] && [ -x "${query:-/nonexistent}" ] && command -v gdk-pixbuf-thumbnailer >/dev/null; then
  "$query" "$loader" >"$scratch/loaders.cache"
  paths+=("gdk-pixbuf-thumbnailer -s 256"
          "GDK_PIXBUF_MODULE_FILE=\"$scratch/loaders.cache\" gdk-pixbuf-thumbnailer -s 256 \"\$IN\" \"\$OUT.png\"")
else
  echo "skipped: gdk-pixbuf-thumbnailer with the loader ($loader, gdk-pixbuf-query-loaders or the thumbnailer missing)" >&2
fi
if [ -n "$venv" ] && [ -x "$venv/bin/python" ]; then
  paths+=("python tobytes" "\"$venv/bin/python\" -c 'import sys, cdrreader; cdrreader.open(sys.argv[1]).tobytes()' \"\$IN\"")
else
  echo "skipped: Python (no VENV given, or it has no bin/python)" >&2
fi
web=$root/build/web/cdrreader.mjs
if [ -f "$web" ] && command -v node >/dev/null; then
  paths+=("node readPreview"
          "node --input-type=module -e \"import { readPreview } from '$web'; import { readFileSync } from 'node:fs'; try { await readPreview(readFileSync(process.env.IN)); } catch (error) { console.error(error.message); process.exit(1); }\"")
else
  echo "skipped: the web module ($web or node missing)" >&2
fi
plugins=$build/qt/plugins
if [ -d "$plugins/imageformats" ] && pkg-config --exists Qt5Gui; then
  # QImageReader with a scaled size, as a thumbnailer asks: the longer side 256.
  cat >"$scratch/qt_scaled.cpp" <<'EOF'
#include <QCoreApplication>
#include <QImageReader>
#include <cstdio>
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    QSize size = reader.size();
    if (size.isValid()) reader.setScaledSize(size.scaled(256, 256, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "%s\n", qPrintable(reader.errorString()));
        return 1;
    }
    return 0;
}
EOF
  # shellcheck disable=SC2046
  if c++ -std=c++17 -fPIC "$scratch/qt_scaled.cpp" -o "$scratch/qt_scaled" $(pkg-config --cflags --libs Qt5Gui) 2>"$scratch/qt.log"; then
    paths+=("qt scaled read" "QT_PLUGIN_PATH=\"$plugins\" \"$scratch/qt_scaled\" \"\$IN\"")
  else
    echo "skipped: the Qt scaled read (the reader program does not build: $(head -1 "$scratch/qt.log"))" >&2
  fi
else
  echo "skipped: the Qt scaled read ($plugins/imageformats or Qt5Gui missing)" >&2
fi

printf 'drawing\tbytes\tpath\tseconds\tpeak KiB\toutcome\n'
for drawing in "${drawings[@]}"; do
  name=$(basename "$drawing" .cdr)
  bytes=$(stat -c %s "$drawing")
  for ((i = 0; i < ${#paths[@]}; i += 2)); do
    rm -f "$scratch/out" "$scratch/out.png" "$scratch/time" "$scratch/err"
    IN=$drawing OUT=$scratch/out timeout -s KILL 120 /usr/bin/time -f '%e %M' -o "$scratch/time" \
      bash -c "${paths[i + 1]}" >/dev/null 2>"$scratch/err"
    status=$?
    last=$(tail -1 "$scratch/time" 2>/dev/null)
    if [ $status = 137 ] || [ -z "$last" ]; then
      status=killed seconds=">120" peak=-
    else
      read -r seconds peak <<<"$last"
    fi
    # The first line naming the drawing (the tool's, a loader's log), else
    # the last (the reason after a Python traceback).
    message=$(grep -F -m1 "$drawing" "$scratch/err" || grep -v '^Command exited' "$scratch/err" | grep . | tail -1)
    message=$(printf '%s' "$message" | sed -e "s|$drawing|$name.cdr|g" -e "s|$scratch/out|OUT|g" | cut -c1-160)
    printf '%s\t%s\t%s\t%s\t%s\texit %s%s\n' "$name" "$bytes" "${paths[i]}" "$seconds" "$peak" "$status" \
      "${message:+: $message}"
  done
done

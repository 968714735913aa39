#!/usr/bin/env bash
# cdrpreview.exe under wine against the native tool: the same drawings
# converted by both into PPM and BMP (byte for byte) and PNG (pixel for
# pixel), --info and --json, -r -j 4 over folders with non-ASCII names, a
# picture on standard output, refusals, and Ctrl+C in the middle of a
# picture. Each run is in the same folder with the same relative names, so
# the messages must match too. Builds what is missing; skips (77) without
# wine or the cross compiler.
# Usage: windows/tests/cdrpreview-exe.sh win32|win64
# Environment: CDR_WINDOWS_OUT (default build/windows), CDRPREVIEW_NATIVE
# (a native cdrpreview; default: built in build/windows/native-cmake),
# CDR_FIXTURES (a folder of fixture drawings), CDR_SHARED_DIR.
set -eu
arch="${1:?usage: cdrpreview-exe.sh win32|win64}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
here="$root/windows/tests"
out="${CDR_WINDOWS_OUT:-$root/build/windows}"
shared="${CDR_SHARED_DIR:-$root/../shared}"
case "$arch" in
  win32) cc=i686-w64-mingw32-gcc-posix ;;
  win64) cc=x86_64-w64-mingw32-gcc-posix ;;
  *) echo "unknown architecture $arch (win32 or win64)" >&2; exit 2 ;;
esac
if ! command -v wine >/dev/null; then
  echo "no wine (Debian packages wine, wine32, wine64): skipping"
  exit 77
fi
if ! command -v "$cc" >/dev/null; then
  echo "no $cc (Debian packages g++-mingw-w64-i686-posix, g++-mingw-w64-x86-64-posix): skipping"
  exit 77
fi
[ -f "$out/$arch/cdrpreview.exe" ] || "$root/scripts/build-windows.sh" "$out" "$arch" >/dev/null
exe="$out/$arch/cdrpreview.exe"
native_build="$out/native-cmake"
# The project's fixtures: as given, else the shared test drawings, else the
# platform harness's drawings (built below).
fixtures="${CDR_FIXTURES:-}"
if [ -z "$fixtures" ] && [ -f "$root/scripts/legs/lib/fixtures.sh" ]; then
  export CDR_ROOT="${CDR_ROOT:-$root}" CDR_JOBS="${CDR_JOBS:-8}"
  source "$root/scripts/legs/lib/fixtures.sh"
  fixtures="$(cdr_fixtures_dir)"
fi
if [ -z "${CDRPREVIEW_NATIVE:-}" ] || [ -z "$fixtures" ]; then
  cmake -S "$root" -B "$native_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCDR_BUILD_TESTS=ON >/dev/null
  cmake --build "$native_build" -j "${CDR_JOBS:-8}" --target cdrpreview cdr_platform_fixtures >/dev/null
fi
native="${CDRPREVIEW_NATIVE:-$native_build/tools/cdrpreview/cdrpreview}"

# Statically linked: it imports the system's DLLs and nothing that would
# have to be shipped beside it (libstdc++, libgcc, libwinpthread, zlib).
imports="$("${cc%-gcc-posix}-objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p')"
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | ole32.dll) ;;
    *) echo "FAIL: cdrpreview.exe imports $dll, which is no system DLL"; exit 1 ;;
  esac
done
echo "imports: $(echo $imports)"

work="$(mktemp -d)"
export WINEARCH="$arch" WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# wine waits for wineserver when its output is a pipe: output goes to files,
# and one wineserver is kept for the whole run.
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
# The prefix is made by the first start, which says so on standard error.
wine "$exe" --version >"$work/boot.out" 2>"$work/boot.err" || {
  echo "cdrpreview.exe does not start under wine:"
  cat "$work/boot.out" "$work/boot.err"
  exit 1
}
cp "$exe" "$work/cdrpreview.exe"
"$cc" -municode -O2 -Wall -Wextra -static -o "$work/interrupt.exe" "$here/interrupt.c"
cc -O2 -Wall -Wextra -o "$work/png_pixels" "$here/png_pixels.c" -lz

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs cdrpreview in folder $2 (natively, then under wine) with the rest as
# arguments; output in $work/{nat,win}.{out,err,status}. What the native
# run wrote at $1 (a path, or -) is moved to $1.nat before wine's run. Line
# ends of the messages are made alike (stderr is a text stream on Windows).
both() {
  local moved="$1" folder="$2"
  shift 2
  local status=0
  (cd "$folder" && "$native" "$@" >"$work/nat.out" 2>"$work/nat.err") || status=$?
  echo "$status" >"$work/nat.status"
  if [ "$moved" != - ]; then
    rm -rf "$moved.nat"
    if [ -e "$moved" ]; then mv "$moved" "$moved.nat"; fi
  fi
  status=0
  (cd "$folder" && wine "$work/cdrpreview.exe" "$@" >"$work/win.out" 2>"$work/win.err") || status=$?
  echo "$status" >"$work/win.status"
  # Windows joins names with backslashes: compared as forward slashes.
  sed -i 's/\r$//; s|\\|/|g' "$work/win.err"
}

# The two runs agree: exit status, messages and (unless told) standard output.
agree() {
  local what="$1" compare_out="${2:-yes}"
  cmp -s "$work/nat.status" "$work/win.status" ||
    fail "$what: exit status $(cat "$work/nat.status") natively, $(cat "$work/win.status") under wine"
  cmp -s "$work/nat.err" "$work/win.err" || {
    fail "$what: different messages"
    diff "$work/nat.err" "$work/win.err" | head -10
  }
  if [ "$compare_out" = yes ]; then
    sed -i 's/\r$//' "$work/win.out"
    cmp -s "$work/nat.out" "$work/win.out" || {
      fail "$what: different output"
      diff "$work/nat.out" "$work/win.out" | head -10
    }
  fi
}

# Two folders of pictures hold the same files, PPM and BMP byte for byte,
# PNG pixel for pixel.
same_pictures() {
  local what="$1" a="$2" b="$3"
  (cd "$a" && find . -type f | sort) >"$work/a.list"
  (cd "$b" && find . -type f | sort) >"$work/b.list"
  cmp -s "$work/a.list" "$work/b.list" || {
    fail "$what: different files"
    diff "$work/a.list" "$work/b.list" | head -10
    return
  }
  [ -s "$work/a.list" ] || fail "$what: no pictures at all"
  while IFS= read -r file; do
    case "$file" in
      *.png)
        [ "$("$work/png_pixels" "$a/$file")" = "$("$work/png_pixels" "$b/$file")" ] ||
          fail "$what: $file has other pixels" ;;
      *) cmp -s "$a/$file" "$b/$file" || fail "$what: $file differs" ;;
    esac
  done <"$work/a.list"
}

# The drawings: the project's fixtures, the shared corpus, the sample, one
# with a non-ASCII name, and files that are no drawings.
d="$work/drawings"
mkdir -p "$d"
if [ -z "$fixtures" ]; then
  fixtures="$work/fixtures"
  "$native_build/platform/cdr_platform_fixtures" "$fixtures" >/dev/null
fi
for f in "$fixtures"/*.cdr; do cp "$f" "$d/fixture-$(basename "$f")"; done
if [ -d "$shared/bmpsuite" ]; then
  for f in "$shared"/bmpsuite/*/*.cdr; do
    cp "$f" "$d/$(basename "$(dirname "$f")")-$(basename "$f")"
  done
else
  echo "no shared corpus at $shared/bmpsuite: the fixtures and the sample only"
fi
cp "$root/examples/sample.cdr" "$d/sample.cdr"
cp "$root/examples/sample.cdr" "$d/Zeichnung-äöü-日本.cdr"
: >"$d/empty.cdr"
echo "not a drawing at all" >"$d/text.cdr"
printf 'RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0' >"$d/sound.cdr"
echo "$(ls "$d" | wc -l) drawings"
names=()
while IFS= read -r name; do names+=("$name"); done < <(cd "$d" && ls)

# Every drawing in every format, in one batch each.
for format in ppm bmp png; do
  both "$work/$format" "$d" -q -f "$format" -o "../$format" "${names[@]}"
  agree "-f $format"
  same_pictures "-f $format" "$work/$format.nat" "$work/$format"
  [ -f "$work/$format/Zeichnung-äöü-日本.$format" ] || fail "no picture named Zeichnung-äöü-日本.$format"
  rm -rf "$work/$format" "$work/$format.nat"  # some are hundreds of megabytes
done

# Descriptions.
both - "$d" --info "${names[@]}"
agree "--info"
both - "$d" --json "${names[@]}"
agree "--json"
grep -q '"file":"Zeichnung-äöü-日本.cdr"' "$work/win.out" || fail "--json does not name Zeichnung-äöü-日本.cdr in UTF-8"

# Scaled pictures and the thumbnailer form.
both "$work/scaled" "$d" -q -s 48 -o ../scaled "${names[@]}"
agree "--size 48"
same_pictures "--size 48" "$work/scaled.nat" "$work/scaled"
mkdir -p "$work/thumb"
both "$work/thumb/sample.png" "$d" -s 64 sample.cdr ../thumb/sample.png
mkdir -p "$work/thumb.nat"
mv "$work/thumb/sample.png.nat" "$work/thumb.nat/sample.png"
agree "thumbnailer form"
same_pictures "thumbnailer form" "$work/thumb.nat" "$work/thumb"

# A picture on standard output arrives as bytes, not text.
both - "$d" -f ppm -o - "Zeichnung-äöü-日本.cdr"
agree "-o -"

# A drawing from standard input to standard output, both binary.
"$native" -f ppm - <"$d/sample.cdr" >"$work/stdin.nat" 2>"$work/nat.err"
wine "$work/cdrpreview.exe" -f ppm - <"$d/sample.cdr" >"$work/stdin.win" 2>"$work/win.err" ||
  fail "- to standard output: $(cat "$work/win.err")"
cmp -s "$work/stdin.nat" "$work/stdin.win" || fail "- to standard output: other bytes"

# Folders and below, four at a time.
t="$work/tree"
mkdir -p "$t/a/b" "$t/Ordner-äöü" "$t/日本"
cp "$d"/fixture-*.cdr "$t/a/"
cp "$d/sample.cdr" "$t/a/b/"
cp "$d/Zeichnung-äöü-日本.cdr" "$t/Ordner-äöü/"
cp "$d/sample.cdr" "$t/日本/Bild.cdr"
cp "$d/empty.cdr" "$t/日本/leer.cdr"
both "$work/tree-out" "$work" -q -r -j 4 -o tree-out tree
agree "-r -j 4"
same_pictures "-r -j 4" "$work/tree-out.nat" "$work/tree-out"
rm -rf "$work/tree-out" "$work/tree-out.nat"

# Refusals: exit status 1 with the reason, nothing written.
for case in "empty.cdr:the file is empty" "text.cdr:it is not a RIFF file" "sound.cdr:RIFF file of another kind (WAVE)"; do
  name="${case%%:*}" reason="${case#*:}"
  rm -rf "$work/refused"
  both "$work/refused" "$d" -o ../refused "$name"
  agree "refusing $name"
  [ "$(cat "$work/win.status")" = 1 ] || fail "refusing $name: exit status $(cat "$work/win.status")"
  grep -qF "$reason" "$work/win.err" || fail "refusing $name: no \"$reason\" in: $(cat "$work/win.err")"
  [ -z "$(ls -A "$work/refused" 2>/dev/null)" ] || fail "refusing $name: something was written"
done
both - "$d" -o x.gif sample.cdr
agree "-o x.gif"
[ "$(cat "$work/win.status")" = 2 ] || fail "-o x.gif: exit status $(cat "$work/win.status"), not 2"

# Ctrl+C while pictures are being written: nothing is left behind.
/usr/bin/python3 "$here/pictures.py" large "$work/large.cdr" 3000 2000
mkdir -p "$work/interrupted"
status=0
(cd "$work" && wine interrupt.exe 'interrupted\.cdrpreview-*' \
  'cdrpreview.exe -q -j 2 -o interrupted large.cdr drawings\sample.cdr' >int.out 2>int.err) || status=$?
[ "$status" = 0 ] || fail "Ctrl+C: $(cat "$work/int.out" "$work/int.err")"
grep -q "exit=0xc000013a" "$work/int.out" || fail "Ctrl+C did not end the program as Ctrl+C does: $(cat "$work/int.out")"
# The small drawing's picture may be complete by then; the large one's is not.
if [ -n "$(ls -A "$work/interrupted" | grep -v '^sample.png$')" ]; then
  fail "Ctrl+C left files behind: $(ls -A "$work/interrupted")"
fi

# A folder named with Windows' separator at its end, for one drawing.
(cd "$d" && wine "$work/cdrpreview.exe" -o '..\single\' sample.cdr >"$work/win.out" 2>"$work/win.err") ||
  fail "-o ..\\single\\: $(cat "$work/win.err")"
[ -f "$work/single/sample.png" ] || fail "-o ..\\single\\ did not write single/sample.png"

# The picture library's own paths: UTF-8 names, a folder, a missing file.
mkdir -p "$work/Ordner-äöü.cdr"
(cd "$work" && wine "$out/$arch/open_path.exe" "drawings\Zeichnung-äöü-日本.cdr" "Ordner-äöü.cdr" "fehlt-日本.cdr" \
  >open_path.out 2>open_path.err) || fail "open_path: $(cat "$work/open_path.err")"
sed -i 's/\r$//' "$work/open_path.out"
printf '%s\n' "320 x 240" "18 Is a directory" "18 No such file or directory" >"$work/open_path.expected"
cmp -s "$work/open_path.expected" "$work/open_path.out" || {
  fail "cdrp_open_path on Windows:"
  diff "$work/open_path.expected" "$work/open_path.out"
}

# No temporary file anywhere.
left="$(find "$work" -path "$work/prefix" -prune -o -name '.cdrpreview-*' -print)"
[ -z "$left" ] || fail "temporary files left: $left"

if [ "$failures" -gt 0 ]; then
  echo "cdrpreview.exe ($arch): $failures checks failed"
  exit 1
fi
echo "cdrpreview.exe ($arch): everything as the native tool does"

#!/usr/bin/env bash
# Builds the README's C example (its ```c block, preview2ppm.c) as the
# README says, against the picture library installed under PREFIX: as the
# C-only CMake project of its ```cmake block, and, unless told not to, with
# its pkg-config command line (the indented line starting "cc "). Runs each
# build on the drawings of FIXTURES (a folder with manifest.tsv, NAME.cdr and
# NAME.ppm: every delivered picture must come out as NAME.ppm, byte for
# byte, every refusal with the manifest's reason and nothing written) and
# on the bundled sample.
#   check-readme-example.sh PREFIX FIXTURES WORK [--no-pkg-config]
set -eu
if [ $# -lt 3 ]; then
  echo "usage: $0 PREFIX FIXTURES WORK [--no-pkg-config]" >&2
  exit 2
fi
prefix="$1" fixtures="$2" work="$3" pkg_config=1
[ "${4:-}" = --no-pkg-config ] && pkg_config=0
root="$(cd "$(dirname "$0")/../.." && pwd)"
readme="$root/README.md"
fail() { echo "readme example: $*" >&2; exit 1; }

# The first block of a kind, as the README shows it.
block() { awk -v kind="$1" '$0 == "```" kind { inside = 1; next } inside && $0 == "```" { exit } inside' "$readme"; }
rm -rf "$work"
mkdir -p "$work/project" "$work/out"
block c >"$work/project/preview2ppm.c"
block cmake >"$work/project/CMakeLists.txt"
[ -s "$work/project/preview2ppm.c" ] || fail "README.md has no \`\`\`c block"
grep -q '^project([a-z0-9_]* C)$' "$work/project/CMakeLists.txt" ||
  fail "README.md's \`\`\`cmake block is no C-only project"

cmake -S "$work/project" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log" >&2; fail "the C-only CMake project does not configure against $prefix"; }
cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log" >&2; fail "the C-only CMake project does not build against $prefix"; }
programs=("$work/cmake/preview2ppm")

# Under a prefix the dynamic linker does not search, the library path finds
# the libraries there: the linker's too, for the module the picture
# library needs.
libdirs="$(find "$prefix/lib" -maxdepth 2 -name 'libcdrpicture.so.*' -printf '%h\n' | sort -u | tr '\n' ':')"
if [ $pkg_config = 1 ]; then
  line="$(sed -n 's/^    \(cc .*pkg-config.*\)$/\1/p' "$readme" | head -n 1)"
  [ -n "$line" ] || fail "README.md has no indented cc line with pkg-config"
  mkdir -p "$work/pkg-config"
  cp "$work/project/preview2ppm.c" "$work/pkg-config/"
  cflags="$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$(echo "$prefix"/lib/*/pkgconfig | tr ' ' ':')" \
    pkg-config --cflags cdrpicture | sed "s/ *$//")"
  [ "$cflags" = "-I$prefix/include" ] || fail "pkg-config --cflags cdrpicture gives '$cflags', not -I$prefix/include"
  (cd "$work/pkg-config" &&
    PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$(echo "$prefix"/lib/*/pkgconfig | tr ' ' ':')" \
      LD_LIBRARY_PATH="$libdirs${LD_LIBRARY_PATH:-}" bash -c "$line -Wall -Wextra -Werror") >"$work/pkg-config.log" 2>&1 ||
    { cat "$work/pkg-config.log" >&2; fail "'$line' fails against $prefix"; }
  programs+=("$work/pkg-config/preview2ppm")
fi

checked=0
for program in "${programs[@]}"; do
  run() { LD_LIBRARY_PATH="$libdirs${LD_LIBRARY_PATH:-}" "$program" "$@"; }
  while IFS=$'\t' read -r name status _ _ _ _ message; do
    [ "$name" = name ] && continue
    out="$work/out/$name.ppm"
    rm -f "$out"
    set +e
    run "$fixtures/$name.cdr" "$out" >"$work/stdout" 2>"$work/stderr"
    code=$?
    set -e
    case "$status" in
      CDRP_OK | CDRP_ENDED_EARLY | CDRP_RUN_LENGTH_JUMP)
        cmp -s "$out" "$fixtures/$name.ppm" || fail "$program wrote another picture of $name than $name.ppm"
        want=1
        [ "$status" = CDRP_OK ] && want=0 ;;
      *)
        [ ! -e "$out" ] || fail "$program wrote a picture of $name, which is refused ($status)"
        want=1 ;;
    esac
    [ $code = $want ] || fail "$program exits $code on $name ($status), not $want"
    if [ -n "$message" ]; then
      grep -qF -- "$fixtures/$name.cdr: $message" "$work/stderr" ||
        fail "$program does not say '$message' for $name: $(cat "$work/stderr")"
    fi
    checked=$((checked + 1))
  done <"$fixtures/manifest.tsv"
  run "$root/examples/sample.cdr" "$work/out/sample.ppm" >"$work/stdout"
  grep -qx "$root/examples/sample.cdr: 320 x 240 pixels, 8 bits per pixel, no compression" "$work/stdout" ||
    fail "$program describes the sample as: $(cat "$work/stdout")"
done
echo "readme example: preview2ppm.c built as a C-only CMake project$([ $pkg_config = 1 ] && echo " and with pkg-config") against $prefix; $checked runs over the shared drawings as their manifest says"

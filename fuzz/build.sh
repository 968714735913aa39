#!/usr/bin/env bash
# Builds every fuzz target as OSS-Fuzz's build.sh do: with $CC, $CXX,
# $CFLAGS and $CXXFLAGS (sanitizers and -fsanitize=fuzzer-no-link come from
# there), linked with $LIB_FUZZING_ENGINE, into $OUT, each with
# NAME_seed_corpus.zip (its seeds and regression inputs) and NAME.options
# beside it, and the module's shared library in $OUT/lib. Without those
# variables it builds here with clang, libFuzzer, ASan and UBSan into
# build/oss-fuzz/out. CDR_FUZZ_MAX_PIXELS sets the targets' pixel limit.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
export CDR_ROOT="$root"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
: "${CC:=clang}"
: "${CXX:=clang++}"
: "${CFLAGS=-O1 -g $sanitizers -fsanitize=fuzzer-no-link}"
: "${CXXFLAGS=-O1 -g $sanitizers -fsanitize=fuzzer-no-link}"
: "${LIB_FUZZING_ENGINE:=-fsanitize=fuzzer}"
: "${OUT:=$root/build/oss-fuzz/out}"
: "${WORK:=$root/build/oss-fuzz/work}"
export CC CXX
# shellcheck source=fuzz/lib.sh
. "$root/fuzz/lib.sh"

mkdir -p "$WORK"
build="$WORK/cdrreader"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
pixels=()
[ -n "${CDR_FUZZ_MAX_PIXELS:-}" ] && pixels=(-DCDR_FUZZ_MAX_PIXELS="$CDR_FUZZ_MAX_PIXELS")
# The sanitizers' flags apply at link time too, where the runtime comes in.
# The targets find the module in $OUT/lib ($ORIGIN is the loader's, unexpanded).
# shellcheck disable=SC2016
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCDR_FUZZ=ON -DCDR_BUILD_TESTS=OFF -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" \
  -DCDR_FUZZ_ENGINE="$LIB_FUZZING_ENGINE" -DCMAKE_BUILD_RPATH='$ORIGIN/lib' "${pixels[@]}" \
  >"$WORK/configure.log" 2>&1 || {
  cat "$WORK/configure.log"
  exit 1
}
cmake --build "$build" -j "${CDR_JOBS:-$(nproc)}" --target cdr_fuzzers
cdr_fuzz_report_not_built "$build" "$WORK/configure.log"

mkdir -p "$OUT/lib"
cp -P "$build"/src/libcdrreader.so* "$OUT/lib/"
seeds="$WORK/seeds"
cdr_fuzz_write_seeds "$seeds"
for target in $(cdr_fuzz_targets "$build"); do
  cp "$build/fuzz/$target" "$OUT/$target"
  {
    echo "[libfuzzer]"
    cdr_fuzz_options | sed 's/=/ = /'
  } >"$OUT/$target.options"
  rm -f "$OUT/${target}_seed_corpus.zip"
  { find "$(cdr_fuzz_seeds_of "$seeds" "$target")" -type f; cdr_fuzz_crashers_of "$target"; } |
    zip -q -j -@ "$OUT/${target}_seed_corpus.zip"
  echo "$OUT/$target: $(unzip -Z1 "$OUT/${target}_seed_corpus.zip" | wc -l) seeds"
done

# shellcheck shell=bash
# What the fuzz leg (scripts/legs/60-fuzz.sh), fuzz/build.sh and
# fuzz/long-run.sh share: the targets a build made, their seeds, their
# libFuzzer options and how a run's findings are counted. Source it with
# CDR_ROOT set.

# The fuzz targets the build in $1 made, one a line (fuzz/CMakeLists.txt
# writes the list); with "not-built", the targets whose framework is absent.
cdr_fuzz_targets() {
  local kind="${2:-built}"
  awk -v kind="$kind" '$1 == kind { print $2 }' "$1/fuzz/fuzzers.txt"
}

# Configures and builds every fuzz target into $1 with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, on $2 cores (the leg's and
# the long run's build); the configure log is $1/configure.log. Says which
# targets were left out.
cdr_fuzz_build() {
  local build="$1" jobs="$2" flags=-fsanitize=fuzzer-no-link
  mkdir -p "$build"
  CC=clang CXX=clang++ cmake -S "$CDR_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCDR_FUZZ=ON -DCDR_BUILD_TESTS=OFF -DCDR_WERROR=ON -DCDR_SANITIZE=address,undefined \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log"
    return 1
  }
  cmake --build "$build" -j "$jobs" --target cdr_fuzzers || return 1
  cdr_fuzz_report_not_built "$build" "$build/configure.log"
}

# Says which targets the build in $1 left out, with what the configure log
# in $2 says of each.
cdr_fuzz_report_not_built() {
  local name why
  for name in $(cdr_fuzz_targets "$1" not-built); do
    why=$(grep -h -- "$name" "$2" 2>/dev/null | sed 's/^-- //' | head -n 1)
    echo "$name: not built${why:+ ($why)}"
  done
}

# Writes the seeds into $1 (emptied first): a folder for each kind of input,
# from built pictures, the fixtures, the sample and the shared corpus when it
# is there. The seed writer is a host program, built like the fixtures'
# builder (CDR_HOST_CXX, else c++) into build/fuzz-seeds.
cdr_fuzz_write_seeds() {
  local seeds="$1"
  local shared="${CDR_SHARED_DIR:-$CDR_ROOT/../shared}"
  # shellcheck source=scripts/legs/lib/fixtures.sh
  . "$CDR_ROOT/scripts/legs/lib/fixtures.sh"
  local fixtures
  fixtures="$(cdr_fixtures_dir)" || return 1
  local tool="$CDR_ROOT/build/fuzz-seeds/cdr_seed_corpus"
  local sources=("$CDR_ROOT/fuzz/seed_corpus.cpp" "$CDR_ROOT/tests/support/cdr_builder.cpp")
  local source stale=0
  [ -x "$tool" ] || stale=1
  for source in "${sources[@]}" "$CDR_ROOT/tests/support/cdr_builder.h"; do
    [ "$source" -nt "$tool" ] && stale=1
  done
  if [ $stale = 1 ]; then
    mkdir -p "$(dirname "$tool")"
    "${CDR_HOST_CXX:-c++}" -std=c++20 -O1 -Wall -Wextra -I"$CDR_ROOT/tests/support" "${sources[@]}" \
      -o "$tool.new" || return 1
    mv -f "$tool.new" "$tool"
  fi
  local drawings=("$fixtures" "$CDR_ROOT/examples")
  if [ -d "$shared/bmpsuite" ]; then
    drawings+=("$shared/bmpsuite")
  else
    echo "no shared corpus at $shared/bmpsuite: seeds from the fixtures and built pictures only"
  fi
  rm -rf "$seeds"
  "$tool" "$seeds" "${drawings[@]}"
}

# The seed folder of target $2 among the seeds in $1: its own, else the
# drawings.
cdr_fuzz_seeds_of() {
  if [ -d "$1/$2" ]; then echo "$1/$2"; else echo "$1/drawings"; fi
}

# The regression inputs of target $1 (tests/crashers/NAME for NAME_fuzzer),
# one a line; nothing when it has none.
cdr_fuzz_crashers_of() {
  local folder="$CDR_ROOT/tests/crashers/${1%_fuzzer}"
  [ -d "$folder" ] && find "$folder" -type f | sort
  return 0
}

# libFuzzer's options for every target, one name=value a line: written into
# NAME.options by build.sh, given as -name=value by the leg and the long
# run. Inputs up to 128 KiB (the sample is 78 KiB; larger seeds are cut, and
# still claim what they claim); a run that takes 10 s, or 2 GiB, is a
# finding.
cdr_fuzz_options() {
  printf '%s\n' max_len=131072 timeout=10 rss_limit_mb=2048
}

cdr_fuzz_flags() {
  cdr_fuzz_options | sed 's/^/-/'
}

# The sanitizers' options for runs: leaks are findings, the first report
# ends the run.
cdr_fuzz_sanitizer_env() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
}

# Counts the findings among the artifacts whose names start with $1 (a
# folder and a prefix): prints "crashes leaks timeouts ooms".
cdr_fuzz_findings() {
  local kind counts=()
  for kind in crash leak timeout oom; do
    counts+=("$(find "$(dirname "$1")" -maxdepth 1 -type f -name "$(basename "$1")$kind-*" | wc -l)")
  done
  echo "${counts[*]}"
}

# From a libFuzzer log: its executions (final stats, else the last status
# line's count) and the last coverage count.
cdr_fuzz_executions() {
  local n
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1)
  [ -n "$n" ] || n=$(grep -o '^#[0-9]*' "$1" | tail -n 1 | tr -d '#')
  echo "${n:-0}"
}

cdr_fuzz_edges() {
  local n
  n=$(grep -o 'cov: [0-9]*' "$1" | tail -n 1 | cut -d' ' -f2)
  echo "${n:-0}"
}

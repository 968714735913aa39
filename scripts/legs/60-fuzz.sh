#!/usr/bin/env bash
# The fuzz targets, built with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build/fuzz: each runs for a bounded time
# (CDR_FUZZ_SECONDS, 30 by default: four targets share the two minutes the
# leg has) from a seed corpus made at run time from built fixtures, the
# sample and the shared corpus when present, then replays its whole corpus
# and its regression inputs in tests/crashers/<target>.
set -eu
build="$CDR_ROOT/build/fuzz"
targets=(whole_file_fuzzer built_picture_fuzzer picture_fuzzer tool_fuzzer)
seconds="${CDR_FUZZ_SECONDS:-30}"
shared="${CDR_SHARED_DIR:-$CDR_ROOT/../shared}"

if ! command -v clang++ >/dev/null; then
  echo "no clang++ (Debian package clang): skipping"
  exit 77
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/t.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/t.cpp" -o "$probe/t" 2>/dev/null; then
  echo "clang++ cannot link libFuzzer (Debian package libclang-rt-14-dev): skipping"
  exit 77
fi

flags=-fsanitize=fuzzer-no-link
CC=clang CXX=clang++ cmake -S "$CDR_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCDR_FUZZ=ON -DCDR_BUILD_TESTS=OFF -DCDR_WERROR=ON -DCDR_SANITIZE=address,undefined \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$CDR_JOBS" --target "${targets[@]}" cdr_seed_corpus

corpus="$build/corpus"
drawings=("$CDR_ROOT/examples")
[ -d "$shared/bmpsuite" ] && drawings+=("$shared/bmpsuite") || echo "no shared corpus at $shared/bmpsuite: seeds from built fixtures only"
"$build/fuzz/cdr_seed_corpus" "$corpus/whole_file_fuzzer" "$corpus/built_picture_fuzzer" "${drawings[@]}"
# The picture library's target takes whole drawings too.
mkdir -p "$corpus/picture_fuzzer"
cp -n "$corpus/whole_file_fuzzer"/* "$corpus/picture_fuzzer"/
# The tool's fuzzer: a seed for each of its parts (command line, writer,
# row pipeline), the rest found by fuzzing.
mkdir -p "$corpus/tool_fuzzer"
printf '\0-r\0-o\0out\0a.cdr\0b.cdr' >"$corpus/tool_fuzzer/command-line"
printf '\001\305\020\000\011\000\005\000\100\000\001\002\003' >"$corpus/tool_fuzzer/writer"
printf '\002\050\000\031\000\010\000\007\000\011\012\013' >"$corpus/tool_fuzzer/pipeline"
mkdir -p "$build/artifacts" "$build/logs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
total_runs=0
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  echo "--- $target: fuzzing for ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "$corpus/$target" >"$log" 2>&1 || {
    tail -n 60 "$log"
    echo "$target found a fault; the input is in $build/artifacts"
    exit 1
  }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  inputs=$(ls "$corpus/$target" | wc -l)
  faults=$(sed -n 's/^host faults injected and survived: *//p' "$log")
  echo "$target: $runs executions, $edges edges, corpus of $inputs inputs${faults:+, $faults host faults injected and survived}"
  total_runs=$((total_runs + runs))

  echo "--- $target: replaying its corpus"
  "$build/fuzz/$target" -runs=0 -timeout=10 "$corpus/$target" >"$log.replay" 2>&1 || {
    tail -n 60 "$log.replay"
    exit 1
  }
  crashers=("$CDR_ROOT/tests/crashers/${target%_fuzzer}"/*)
  if [ -e "${crashers[0]}" ]; then
    echo "--- $target: replaying ${#crashers[@]} regression inputs"
    "$build/fuzz/$target" -timeout=10 "${crashers[@]}" >"$log.crashers" 2>&1 || {
      tail -n 60 "$log.crashers"
      exit 1
    }
  fi
done
echo "fuzzing: $total_runs executions in all"

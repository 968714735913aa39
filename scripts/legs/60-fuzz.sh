#!/usr/bin/env bash
# Every fuzz target the build makes (fuzz/CMakeLists.txt lists them), built
# with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer into
# build/fuzz, each with the pixel limit CDR_FUZZ_MAX_PIXELS of that build.
# Each runs for CDR_FUZZ_SECONDS (30 by default), CDR_JOBS targets at once,
# from its corpus in build/fuzz/corpus and its seeds (written at run time from
# built pictures, the fixtures, the sample and the shared corpus when it is
# there), then replays its corpus, its seeds and its regression inputs in
# tests/crashers/NAME. Any crash, leak, timeout or memory blow-up fails the
# leg; the input is kept in build/fuzz/artifacts. A target whose framework is
# absent is not built, and the leg says so.
set -eu
build="$CDR_ROOT/build/fuzz"
seconds="${CDR_FUZZ_SECONDS:-30}"
jobs="${CDR_JOBS:-4}"
# shellcheck source=fuzz/lib.sh
. "$CDR_ROOT/fuzz/lib.sh"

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

cdr_fuzz_build "$build" "$jobs"
mapfile -t targets < <(cdr_fuzz_targets "$build")
if [ ${#targets[@]} = 0 ]; then
  echo "the build made no fuzz target"
  exit 1
fi
pixels=$(sed -n 's/^CDR_FUZZ_MAX_PIXELS:STRING=//p' "$build/CMakeCache.txt")
echo "fuzz targets: ${targets[*]} (pixel limit $pixels)"

seeds="$build/seeds"
cdr_fuzz_write_seeds "$seeds"
mapfile -t options < <(cdr_fuzz_flags)
artifacts="$build/artifacts"
logs="$build/logs"
rm -rf "$logs"
mkdir -p "$artifacts" "$logs"
cdr_fuzz_sanitizer_env

# One target: fuzzing for the leg's time, then a replay of every input it
# has. Writes its log, and its result in LOG.result.
fuzz_one() {
  local target="$1" log="$logs/$1.log" status=0
  local corpus="$build/corpus/$target" own
  own=$(cdr_fuzz_seeds_of "$seeds" "$target")
  mkdir -p "$corpus"
  "$build/fuzz/$target" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$corpus" "$own" >"$log" 2>&1 || status=$?
  if [ $status != 0 ]; then
    echo "fuzzing" >"$log.result"
    return
  fi
  # The replay takes inputs whole: no max_len.
  local crashers=()
  mapfile -t crashers < <(cdr_fuzz_crashers_of "$target")
  "$build/fuzz/$target" -runs=0 -timeout=10 -rss_limit_mb=2048 "$corpus" "$own" >"$log.replay" 2>&1 || status=$?
  if [ $status = 0 ] && [ ${#crashers[@]} -gt 0 ]; then
    "$build/fuzz/$target" -timeout=10 -rss_limit_mb=2048 "${crashers[@]}" >>"$log.replay" 2>&1 || status=$?
  fi
  if [ $status != 0 ]; then
    echo "replay" >"$log.result"
  else
    echo "ok ${#crashers[@]}" >"$log.result"
  fi
}

echo "--- fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at once"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$target" &
done
wait

failed=0 total=0
printf '%-26s %12s %8s %7s %8s %s\n' target executions exec/s edges corpus result
for target in "${targets[@]}"; do
  log="$logs/$target.log"
  read -r result replayed <"$log.result" || result=missing
  runs=$(cdr_fuzz_executions "$log")
  total=$((total + runs))
  case $result in
    ok) verdict="no finding; replayed its inputs"
      [ "${replayed:-0}" -gt 0 ] && verdict="$verdict and $replayed regression inputs" ;;
    fuzzing) verdict="FOUND A FAULT (input in $artifacts)"; failed=1 ;;
    replay) verdict="FAILED REPLAYING ITS INPUTS"; failed=1 ;;
    *) verdict="DID NOT FINISH"; failed=1 ;;
  esac
  faults=$(sed -n 's/^host faults injected and survived: *//p' "$log")
  [ -n "$faults" ] && verdict="$verdict; $faults host faults injected and survived"
  printf '%-26s %12s %8s %7s %8s %s\n' "$target" "$runs" "$((runs / seconds))" "$(cdr_fuzz_edges "$log")" \
    "$(find "$build/corpus/$target" -type f | wc -l)" "$verdict"
done
for target in "${targets[@]}"; do
  log="$logs/$target.log"
  case $(cut -d' ' -f1 "$log.result" 2>/dev/null) in
    ok) ;;
    replay) echo "--- $target: replay"; tail -n 60 "$log.replay" ;;
    *) echo "--- $target"; tail -n 60 "$log" ;;
  esac
done
echo "fuzzing: $total executions in all"
exit $failed

#!/usr/bin/env bash
# Fuzzes every target the fuzz build makes for SECONDS of wall time on CORES
# cores, the cores' time shared out evenly among the targets, then prints a
# table per target: its core time, executions, executions a second a core,
# edges, corpus, and findings (crashes, leaks, timeouts, memory blow-ups).
# A target that finds something starts again for the rest of its time; the
# inputs are kept. Not a test leg: the leg's build (build/fuzz) and corpus
# (build/fuzz/corpus, which grows from run to run) are used, and the run's
# logs and findings go to build/fuzz/long-run/DATE.
# Usage: fuzz/long-run.sh SECONDS CORES [TARGET...]
set -eu
usage="usage: fuzz/long-run.sh SECONDS CORES [TARGET...]"
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
seconds="$1" cores="$2"
shift 2
case "$seconds$cores" in *[!0-9]*) echo "$usage" >&2; exit 2 ;; esac
if [ "$seconds" -eq 0 ] || [ "$cores" -eq 0 ]; then
  echo "$usage" >&2
  exit 2
fi
CDR_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
export CDR_ROOT
# shellcheck source=fuzz/lib.sh
. "$CDR_ROOT/fuzz/lib.sh"

build="$CDR_ROOT/build/fuzz"
mkdir -p "$build"
cdr_fuzz_build "$build" "$cores" >"$build/long-run-build.log" 2>&1 || {
  tail -n 40 "$build/long-run-build.log"
  exit 1
}
grep 'not built' "$build/long-run-build.log" || true
if [ $# -gt 0 ]; then
  targets=("$@")
  for target in "${targets[@]}"; do
    [ -x "$build/fuzz/$target" ] || { echo "no fuzz target $target in $build/fuzz" >&2; exit 2; }
  done
else
  mapfile -t targets < <(cdr_fuzz_targets "$build")
fi
count=${#targets[@]}
[ "$count" -gt 0 ] || { echo "the build made no fuzz target" >&2; exit 1; }

run="$build/long-run/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$run/logs" "$run/artifacts"
seeds="$build/seeds"
cdr_fuzz_write_seeds "$seeds" >"$run/seeds.log"
mapfile -t options < <(cdr_fuzz_flags)
cdr_fuzz_sanitizer_env
pixels=$(sed -n 's/^CDR_FUZZ_MAX_PIXELS:STRING=//p' "$build/CMakeCache.txt")
share=$((seconds * cores / count))
[ "$share" -gt 0 ] || { echo "$seconds s on $cores cores is less than a second for each of $count targets" >&2; exit 2; }
echo "long run: ${targets[*]}"
echo "$seconds s on $cores cores, $share core-seconds each (pixel limit $pixels); logs in $run"

# Fuzzes target $1 for $2 seconds, starting again after a finding; each
# run's log is $run/logs/TARGET.N.log.
fuzz_for() {
  local target="$1" left="$2" corpus="$build/corpus/$1" own n=0 start log status
  own=$(cdr_fuzz_seeds_of "$seeds" "$target")
  mkdir -p "$corpus"
  while [ "$left" -gt 0 ]; do
    start=$SECONDS
    log="$run/logs/$target.$BASHPID-$n.log"
    n=$((n + 1))
    status=0
    "$build/fuzz/$target" "${options[@]}" -max_total_time="$left" -print_final_stats=1 \
      -artifact_prefix="$run/artifacts/$target-" "$corpus" "$own" >"$log" 2>&1 || status=$?
    left=$((left - (SECONDS - start)))
    # Its time is up; or it failed on an input of its seeds or corpus,
    # before fuzzing began, and would only fail so again.
    [ $status = 0 ] && break
    grep -q 'INITED' "$log" || break
  done
}

# The cores' time laid end to end, cut into one stretch of SECONDS a core:
# each core runs the targets' pieces in its stretch one after another.
slot() {
  local core="$1" i begin end
  local from=$((core * seconds)) to=$(((core + 1) * seconds))
  for ((i = 0; i < count; i++)); do
    begin=$((i * share)) end=$(((i + 1) * share))
    [ $begin -lt $from ] && begin=$from
    [ $end -gt $to ] && end=$to
    [ $end -gt $begin ] && fuzz_for "${targets[$i]}" $((end - begin))
  done
}

for ((core = 0; core < cores; core++)); do
  slot "$core" &
done
wait

total=0 findings=0
printf '%-26s %8s %13s %8s %7s %7s %8s %6s %9s %5s\n' target core-s executions exec/s edges corpus crashes leaks timeouts ooms
for target in "${targets[@]}"; do
  runs=0 edges=0
  for log in "$run/logs/$target".*.log; do
    [ -e "$log" ] || continue
    runs=$((runs + $(cdr_fuzz_executions "$log")))
    e=$(cdr_fuzz_edges "$log")
    [ "$e" -gt "$edges" ] && edges=$e
  done
  read -r crashes leaks timeouts ooms <<<"$(cdr_fuzz_findings "$run/artifacts/$target-")"
  findings=$((findings + crashes + leaks + timeouts + ooms))
  total=$((total + runs))
  printf '%-26s %8s %13s %8s %7s %7s %8s %6s %9s %5s\n' "$target" "$share" "$runs" "$((runs / share))" "$edges" \
    "$(find "$build/corpus/$target" -type f | wc -l)" "$crashes" "$leaks" "$timeouts" "$ooms"
done
echo "in all: $total executions in $((seconds * cores)) core-seconds, $findings findings" \
  "($(awk -v n="$total" 'BEGIN { printf "%.2f", 100 * n / 1e8 }')% of 10^8)"
[ "$findings" = 0 ] || echo "findings are in $run/artifacts"
exit $((findings > 0))

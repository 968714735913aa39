# The shared test drawings for a leg. Source it, then
#   dir="$(cdr_fixtures_dir)"
# prints the folder holding NAME.cdr, NAME.ppm and manifest.tsv, building
# the builder with the host compiler (c++, or CDR_HOST_CXX) into $CDR_ROOT/build/fixtures and
# writing the folder there when either is missing or older than its sources.
cdr_fixtures_dir() {
  local root="${CDR_ROOT:?CDR_ROOT is not set}"
  local build="$root/build/fixtures"
  local tool="$build/cdr_fixtures" out="$build/out"
  local sources=("$root/tests/fixtures/cdr_fixtures.cpp" "$root/tests/support/cdr_builder.cpp"
                 "$root/tests/support/cdr_builder.h")
  local stale=0 source
  if [ ! -x "$tool" ]; then stale=1; fi
  for source in "${sources[@]}"; do
    if [ "$source" -nt "$tool" ]; then stale=1; fi
  done
  mkdir -p "$build" || return 1
  if [ $stale = 1 ]; then
    "${CDR_HOST_CXX:-c++}" -std=c++20 -O1 -Wall -Wextra -I"$root/tests/support" \
      "${sources[0]}" "${sources[1]}" -o "$tool.new" >&2 || return 1
    mv -f "$tool.new" "$tool" || return 1
  fi
  if [ ! -f "$out/manifest.tsv" ] || [ "$tool" -nt "$out/manifest.tsv" ]; then
    "$tool" "$out" >&2 || return 1
  fi
  printf '%s\n' "$out"
}

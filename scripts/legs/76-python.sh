#!/usr/bin/env bash
# The Python package: installed from python/ into a fresh venv (Debian's
# packages seen through --system-site-packages, nothing from an index), a
# wheel made the same way and its contents checked (the licence and the
# generated MIME types included), the type hints checked with mypy, the
# pytest suite over the shared test drawings (CDR_FIXTURES), the checked-in
# sample compared with what scripts/make_sample.py writes; then
# the extension built again with AddressSanitizer and UndefinedBehaviorSanitizer
# and the suite run over it with the sanitizer runtime preloaded.
set -eu
root="$CDR_ROOT"
work="$root/build/python"
py=/usr/bin/python3

skip() { echo "python: skipped: $*"; exit 77; }
[ -x "$py" ] || skip "no $py"
"$py" -c 'import venv, ensurepip' 2>/dev/null || skip "no venv module with ensurepip (python3-venv)"
"$py" -c 'import setuptools, wheel' 2>/dev/null || skip "no setuptools or wheel (python3-setuptools, python3-wheel)"
[ -f "$("$py" -c 'import sysconfig; print(sysconfig.get_paths()["include"])')/Python.h" ] ||
  skip "no Python headers (python3-dev)"
command -v mypy >/dev/null || skip "no mypy (.ci/setup.d/76-python.sh installs it)"
for module in PIL pytest dask.bag distributed; do
  "$py" -c "import $module" 2>/dev/null || skip "no $module for the tests (.ci/setup.d/76-python.sh installs it)"
done

export PYTHONDONTWRITEBYTECODE=1 PIP_DISABLE_PIP_VERSION_CHECK=1
. "$root/scripts/legs/lib/fixtures.sh"
CDR_FIXTURES="$(cdr_fixtures_dir)"
export CDR_FIXTURES
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# venv NAME [ENV...]: a fresh venv with the package installed into it.
venv() {
  local name="$1"
  shift
  "$py" -m venv --system-site-packages "$work/$name"
  env "$@" "$work/$name/bin/pip" install -q --no-build-isolation --no-index "$root/python"
}

echo "python: build and install"
venv plain
"$work/plain/bin/pip" wheel -q --no-build-isolation --no-index --no-deps -w "$work/wheels" "$root/python"
wheel=$(ls "$work"/wheels/cdrreader-*.whl)
for member in cdrreader/__init__.py cdrreader/pillow.py cdrreader/_mime.py cdrreader/py.typed \
              cdrreader/_cdrreader.pyi 'cdrreader/_cdrreader\..*\.so' 'cdrreader-.*\.dist-info/LICENSE'; do
  "$py" -m zipfile -l "$wheel" | grep -Eq "^$member " || { echo "python: $wheel lacks $member" >&2; exit 1; }
done
"$py" -m zipfile -e "$wheel" "$work/wheel"
grep -qx 'License: MIT' "$work"/wheel/cdrreader-*.dist-info/METADATA ||
  { echo "python: $wheel does not declare the MIT licence" >&2; exit 1; }
cmp "$root/LICENSE" "$work"/wheel/cdrreader-*.dist-info/LICENSE
echo "python: $(basename "$wheel")"

echo "python: type hints"
# The project's writer of test drawings too, which the benchmark and the
# sample writer import.
(cd "$root/python" && MYPYPATH="$root/tests/fixtures" mypy --cache-dir "$work/mypy-cache" --ignore-missing-imports \
  cdrreader examples/dask_thumbnails.py bench/threads.py "$root/tests/fixtures/cdr_drawings.py" \
  "$root/scripts/make_sample.py")

echo "python: tests"
"$work/plain/bin/python" -P -m pytest -p no:cacheprovider -q "$root/python/tests"

echo "python: the sample as scripts/make_sample.py writes it"
"$py" "$root/scripts/make_sample.py" "$work/sample.cdr"
cmp "$root/examples/sample.cdr" "$work/sample.cdr"

echo "python: tests under AddressSanitizer and UndefinedBehaviorSanitizer"
venv sanitize CDR_SANITIZE=address,undefined
# The interpreter is not built with the sanitizers: their runtime goes in
# first, and Python's own allocations at exit are not reported as leaks.
LD_PRELOAD="$(g++ -print-file-name=libasan.so)" ASAN_OPTIONS=detect_leaks=0 PYTHONMALLOC=malloc \
  UBSAN_OPTIONS=print_stacktrace=1 \
  "$work/sanitize/bin/python" -P -m pytest -p no:cacheprovider -q "$root/python/tests"

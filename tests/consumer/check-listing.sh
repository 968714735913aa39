#!/usr/bin/env bash
# Fails, naming each, when paths the expected list names are missing from a
# listing. The listing holds one path a line relative to the install prefix;
# '#' lines and blank lines of the expected list are ignored; in it LIBDIR
# stands for the library folder, VERSION for the version, MAJOR for its
# first number.
#   check-listing.sh EXPECTED LIBDIR VERSION LISTING [WHAT]
set -eu
if [ $# -lt 4 ]; then
  echo "usage: $0 EXPECTED LIBDIR VERSION LISTING [WHAT]" >&2
  exit 2
fi
expected="$1" libdir="$2" version="$3" listing="$4" what="${5:-$4}"
major="${version%%.*}"
missing=0
while IFS= read -r path; do
  case "$path" in ''|'#'*) continue ;; esac
  path="${path//LIBDIR/$libdir}"
  path="${path//VERSION/$version}"
  path="${path//MAJOR/$major}"
  if ! grep -qxF -- "$path" "$listing"; then
    echo "$what: missing $path" >&2
    missing=$((missing + 1))
  fi
done <"$expected"
if [ $missing -gt 0 ]; then
  echo "$what: $missing expected paths missing" >&2
  exit 1
fi
echo "$what: every expected path is there"

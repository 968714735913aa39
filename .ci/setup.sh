#!/usr/bin/env bash
# Installs the Debian packages of the named lists, .ci/packages/NAME.list:
# "build" (what building the project needs) and one list per test leg,
# named after it (unit, sanitizers, ..., perf). Only what is missing is
# installed, as root with apt-get; without root nothing is installed: the
# one command that would is printed, and the exit status is 1.
#   .ci/setup.sh [--check] [--for WHAT] NAME...
# --check installs nothing: it says what is missing (exit status 1 then).
# --for names what needs the packages in the messages (the lists' names
# otherwise).
# CDR_SETUP=no checks and installs nothing, for a machine set up otherwise.
# A list holds a package a line, '#' starts a comment; "PACKAGE unless
# COMMAND" takes the package only when COMMAND is not on PATH.
set -eu
lists="$(cd "$(dirname "$0")" && pwd)/packages"
check_only=0 what=""
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check_only=1; shift ;;
    --for) what="$2"; shift 2 ;;
    *) break ;;
  esac
done
if [ $# = 0 ]; then
  echo "usage: $0 [--check] [--for WHAT] LIST..." >&2
  exit 2
fi
[ "${CDR_SETUP:-}" = no ] && exit 0
[ -n "$what" ] || what="the lists $* (.ci/packages)"
if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "setup: not a Debian system (no dpkg-query or apt-get): what the lists in $lists name is not checked" >&2
  exit 0
fi

wanted=()
for name in "$@"; do
  list="$lists/$name.list"
  [ -f "$list" ] || { echo "setup: no package list $list" >&2; exit 2; }
  while read -r package word command _; do
    case "$package" in ''|'#'*) continue ;; esac
    if [ "$word" = unless ]; then
      command -v "$command" >/dev/null && continue
    fi
    wanted+=("$package")
  done < <(sed 's/#.*//' "$list")
done

missing=()
for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ] || missing+=("$package")
done
[ ${#missing[@]} = 0 ] && exit 0

# Packages of another architecture (name:i386) need it added to dpkg's.
foreign=()
for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
  dpkg --print-foreign-architectures | grep -qx "$arch" || foreign+=("$arch")
done

if [ $check_only = 1 ] || [ "$(id -u)" != 0 ]; then
  echo "setup: $what needs Debian packages that are not installed: ${missing[*]}" >&2
  command=""
  for arch in "${foreign[@]}"; do command+="sudo dpkg --add-architecture $arch && "; done
  [ ${#foreign[@]} -gt 0 ] && command+="sudo apt-get update && "
  command+="sudo apt-get install --no-install-recommends ${missing[*]}"
  if [ $check_only = 1 ]; then
    echo "setup: to install them: $command" >&2
  else
    echo "setup: only root may install them; install them with this command, then run again:" >&2
    echo "    $command" >&2
  fi
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
echo "setup: installing with apt-get what $what needs: ${missing[*]}"
for arch in "${foreign[@]}"; do dpkg --add-architecture "$arch"; done
install() { apt-get install -y -q --no-install-recommends "${missing[@]}" >>"$log" 2>&1; }
# The package lists may be missing, old or lack an added architecture: on
# a failure they are updated and the install tried once more.
if [ ${#foreign[@]} -gt 0 ] || ! install; then
  apt-get update -q >>"$log" 2>&1 || { cat "$log" >&2; echo "setup: apt-get update failed" >&2; exit 1; }
  install || { cat "$log" >&2; echo "setup: apt-get install failed" >&2; exit 1; }
fi
echo "setup: installed ${#missing[@]} packages (and what they depend on)"

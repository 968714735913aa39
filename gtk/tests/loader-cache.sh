#!/bin/sh
# Writes a gdk-pixbuf module cache of the system's loaders and the given
# one, so that a test can register the loader for itself alone
# (GDK_PIXBUF_MODULE_FILE). A sanitized loader needs its runtime preloaded
# into the query program: PRELOAD names it, or is empty.
#   loader-cache.sh QUERY-LOADERS SYSTEM-LOADER-DIR LOADER CACHE [PRELOAD]
set -eu
query="$1" system="$2" loader="$3" cache="$4" preload="${5:-}"
set -- "$system"/*.so "$loader"
if [ -n "$preload" ]; then
  ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$preload" "$query" "$@" >"$cache.new"
else
  "$query" "$@" >"$cache.new"
fi
grep -q "\"$loader\"" "$cache.new" || { echo "$query did not take $loader" >&2; exit 1; }
mv "$cache.new" "$cache"

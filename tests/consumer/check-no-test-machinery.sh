#!/usr/bin/env bash
# Fails, naming each symbol, when a library an application links carries or
# calls the test host: accounting services, call logs, fault injection,
# guard pages, or the helpers that take a picture's rows.
#   check-no-test-machinery.sh NM LIBRARY...
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 NM LIBRARY..." >&2
  exit 2
fi
nm="$1"
shift
pattern='cdrtesthost|failCall|callLog|setGuardPages|guardedAlloc|guardedFree|GuardedEnd|readerGaveEverythingBack|highWaterBytes|misuse|takeRows|DeliveredPicture|toRgbTopDown|ReadFault|setMaxRead|readRequests'
found=0
for library in "$@"; do
  [ -f "$library" ] || { echo "$library: no such library" >&2; exit 1; }
  symbols="$("$nm" -C "$library" 2>/dev/null)" || { echo "$library: $nm cannot read it" >&2; exit 1; }
  [ -n "$symbols" ] || { echo "$library: $nm lists no symbols" >&2; exit 1; }
  hits="$(grep -E "$pattern" <<<"$symbols" || true)"
  if [ -n "$hits" ]; then
    echo "$library carries test machinery:" >&2
    sed 's/^/  /' <<<"$hits" >&2
    found=1
  else
    echo "$library: no test machinery among its $(wc -l <<<"$symbols") symbols"
  fi
done
exit $found

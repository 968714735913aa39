#!/usr/bin/env bash
# Checks a DLL's export and import tables with objdump -p: it must export
# exactly the names given in EXPORTS (comma-separated), undecorated and by
# name, and import only from the DLLs in ALLOWED (comma-separated, any case).
# Usage: check-dll-tables.sh OBJDUMP DLL EXPORTS ALLOWED
set -u
objdump="$1" dll="$2" expected_exports="$3" allowed_imports="$4"

dump=$("$objdump" -p "$dll") || { echo "objdump could not read $dll"; exit 1; }

exports=$(printf '%s\n' "$dump" | awk '
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  names && /^[[:space:]]*$/ { names = 0 }
  names && match($0, /\][[:space:]]+[^[:space:]]+$/) { print $NF }' | sort)
address_hex=$(printf '%s\n' "$dump" | awk '/Export Address Table/ { print $NF; exit }')
address_count=$((16#${address_hex:-0}))
imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/ { print $NF }' | sort -f)

echo "exports: $(echo $exports)"
echo "imports: $(echo $imports)"

status=0
want=$(echo "$expected_exports" | tr ',' '\n' | sort)
if [ "$exports" != "$want" ]; then
  echo "FAIL: the exported names are not exactly: $(echo $want)"
  status=1
fi
if [ "${address_count:-0}" != "$(echo "$want" | wc -l)" ]; then
  echo "FAIL: $address_count exported addresses; something is exported by ordinal only"
  status=1
fi
allowed=$(echo "$allowed_imports" | tr ',' '\n' | tr '[:upper:]' '[:lower:]')
for name in $imports; do
  if ! grep -qx "$(echo "$name" | tr '[:upper:]' '[:lower:]')" <<<"$allowed"; then
    echo "FAIL: imports from $name, which is not a system DLL"
    status=1
  fi
done
exit $status

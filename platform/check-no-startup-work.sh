#!/usr/bin/env bash
# Checks the module's own object files (every *.obj below OBJECT_DIR): none
# defines a DllMain or entry point, none adds constructors, destructors or
# thread-local data for load time, and none holds writable data, so loading
# and unloading the DLL runs only the runtime's own start-up, and the module
# keeps no state of its own. Usage: check-no-startup-work.sh OBJDUMP NM OBJECT_DIR
set -u
objdump="$1" nm="$2" dir="$3"

mapfile -t objects < <(find "$dir" -name '*.obj' | sort)
if [ ${#objects[@]} -eq 0 ]; then
  echo "FAIL: no object files below $dir"
  exit 1
fi
status=0
for object in "${objects[@]}"; do
  name=${object#"$dir"/}
  # Sections that run code or hold state at load time.
  while read -r section size; do
    case "$section" in
      .ctors* | .dtors* | .init_array* | .fini_array* | .CRT* | .tls*)
        echo "FAIL: $name has a load-time section $section"; status=1 ;;
      .data | .bss)
        if [ $((16#$size)) -ne 0 ]; then echo "FAIL: $name holds $((16#$size)) bytes of writable $section"; status=1; fi ;;
    esac
  done < <("$objdump" -h "$object" | awk '$1 ~ /^[0-9]+$/ { print $2, $3 }')
  if "$nm" --defined-only "$object" | grep -qE ' _?(DllMain|DllEntryPoint)(@[0-9]+)?$'; then
    echo "FAIL: $name defines a DLL entry point"
    status=1
  fi
done
[ $status -eq 0 ] && echo "${#objects[@]} objects: no entry point, no load-time sections, no writable data"
exit $status

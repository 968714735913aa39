#!/usr/bin/env bash
# The Windows applications under wine: scripts/build-windows.sh cross-builds
# cdrwic.dll, cdrpreview.exe and the two MSIs; then for each architecture, in
# a fresh prefix of its own (one wineserver kept running for it), the MSI is
# installed with msiexec /qn, the files, keys and PATH entry it made are
# checked (and the keys compared with what DllRegisterServer writes), the
# shared corpus, the project's fixtures and the leg's own drawings are
# decoded through WIC (CreateDecoderFromFilename, CreateDecoderFromStream)
# and thumbnailed through the thumbnail provider at 96 and 256, all compared
# with the native cdrpreview's pictures, refusals checked, the installed
# cdrpreview.exe run from the PATH, an upgrade to a newer package (the
# older one then refused), and the MSI removed with msiexec /x, after which
# no file, key, PATH entry or product of it may be left. The 64-bit
# prefix runs the 32-bit probe as well: 32-bit programs see the 32-bit codec
# the 64-bit MSI installs.
set -eu
need() {
  if ! command -v "$1" >/dev/null; then
    echo "no $1 (Debian package $2): skipping"
    exit 77
  fi
}
need i686-w64-mingw32-g++-posix g++-mingw-w64-i686-posix
need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
need wixl wixl
need msibuild msitools
need wine wine
if [ ! -e /usr/lib/wine/wine ] || [ ! -e /usr/lib/wine/wine64 ]; then
  echo "wine needs both its 32-bit and 64-bit parts here (Debian packages wine32:i386 and wine64): skipping"
  exit 77
fi

root="$CDR_ROOT"
out="$root/build/windows"
work="$root/build/windows-apps-leg"
python=/usr/bin/python3
tests="$root/windows/tests"
rm -rf "$work"
mkdir -p "$work/in" "$work/expected"

CDR_WERROR=ON "$root/scripts/build-windows.sh" "$out"
version="$(cat "$root/VERSION")"
for arch in win32 win64; do
  cmake --build "$out/$arch-cmake" -j "$CDR_JOBS" --target wic_probe >/dev/null
  msiinfo suminfo "$out/cdrreader-$version-$arch.msi" | grep -q '^Comments: Licence: MIT' || {
    echo "windows-apps: cdrreader-$version-$arch.msi does not name its licence" >&2
    exit 1
  }
  echo "windows-apps: cdrreader-$version-$arch.msi $(stat -c %s "$out/cdrreader-$version-$arch.msi") bytes"
done

# The codec exports the four COM entry points and nothing else (none of
# the module's or the library's names), and imports only system DLLs.
declare -A objdump=([win32]=i686-w64-mingw32-objdump [win64]=x86_64-w64-mingw32-objdump)
for arch in win32 win64; do
  tables="$("${objdump[$arch]}" -p "$out/$arch/cdrwic.dll")"
  exports="$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] //p' <<< "$tables" | sort | tr '\n' ' ')"
  if [ "$exports" != "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " ]; then
    echo "windows-apps: $arch/cdrwic.dll exports: $exports" >&2
    exit 1
  fi
  for dll in $(sed -n 's/^\tDLL Name: //p' <<< "$tables"); do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | gdi32.dll | advapi32.dll | user32.dll) ;;
      *) echo "windows-apps: $arch/cdrwic.dll imports $dll, which is no system DLL" >&2; exit 1 ;;
    esac
  done
done
echo "windows-apps: cdrwic.dll exports the COM entry points alone and imports system DLLs only"

# The native tool, whose pictures the Windows side must give.
native="$root/build/unit"
cmake -S "$root" -B "$native" -G Ninja -DCDR_WERROR=ON >/dev/null
cmake --build "$native" -j "$CDR_JOBS" --target cdrpreview >/dev/null
cdrpreview="$native/tools/cdrpreview/cdrpreview"

# The inputs, in one flat folder: the shared corpus, the fixtures, the
# leg's own drawings and files that are not drawings.
shared="${CDR_SHARED_DIR:-$root/../shared}"
if [ -d "$shared/bmpsuite" ]; then
  for file in "$shared"/bmpsuite/{g,q,b}/*.cdr; do cp "$file" "$work/in/suite-$(basename "$(dirname "$file")")-$(basename "$file")"; done
  for name in pal8 rgb24; do cp "$shared/bmpsuite/g/$name.bmp" "$work/in/suite-$name.bmp"; done
else
  echo "windows-apps: no shared corpus at $shared/bmpsuite: its drawings are left out"
fi
fixtures=""
if [ -f "$root/scripts/legs/lib/fixtures.sh" ]; then
  # shellcheck source=lib/fixtures.sh
  source "$root/scripts/legs/lib/fixtures.sh"
  fixtures="$(cdr_fixtures_dir)"
  for file in "$fixtures"/*.cdr; do cp "$file" "$work/in/fixture-$(basename "$file")"; done
else
  echo "windows-apps: no fixtures builder (scripts/legs/lib/fixtures.sh) in this tree: the fixtures are left out"
fi
"$python" "$tests/make_drawings.py" "$work/own"
for file in "$work"/own/*.cdr; do cp "$file" "$work/in/own-$(basename "$file")"; done

# What each input is: a drawing by its signature ("RIFF", 4 bytes, "CDR"),
# and when it is one, what the native tool makes of it. status/NAME holds
# "ok" when cdrpreview delivered the picture whole, "refused" otherwise.
is_drawing() {
  cmp -s -n 4 "$1" <(printf RIFF) && cmp -s -n 3 -i 8:0 "$1" <(printf CDR)
}
drawings=() others=()
mkdir -p "$work/status"
for file in "$work"/in/*; do
  name="$(basename "$file")"
  if ! is_drawing "$file"; then
    others+=("$name")
    continue
  fi
  drawings+=("$name")
  if "$cdrpreview" -q -f ppm -o "$work/expected/$name.ppm" "$file" 2>/dev/null; then
    echo ok > "$work/status/$name"
    for side in 96 256; do
      "$cdrpreview" -q --size "$side" -f ppm "$file" "$work/expected/$name-$side.ppm"
    done
  else
    echo refused > "$work/status/$name"
  fi
done
# Statuses that must give one WIC error in particular.
declare -A wic_error=([own-too-large.cdr]=0x88982F51)
if [ -n "$fixtures" ] && [ -f "$fixtures/manifest.tsv" ]; then
  while IFS=$'\t' read -r name status _; do
    [ "$status" = CDRP_TOO_LARGE ] && wic_error["fixture-$name.cdr"]=0x88982F51
  done < <(tail -n +2 "$fixtures/manifest.tsv")
fi
echo "windows-apps: ${#drawings[@]} drawings ($(grep -lx ok "$work"/status/* | wc -l) delivered natively), ${#others[@]} other files"

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# The probe's jobs for the files in $work/in, its pictures into $1.
write_jobs() {
  local pictures="$1" name
  mkdir -p "$pictures"
  for name in "${drawings[@]}"; do
    local in; in="$(winpath "$work/in/$name")"
    printf 'file\t%s\t%s\n' "$in" "$(winpath "$pictures/$name.file.ppm")"
    printf 'stream\t%s\t%s\n' "$in" "$(winpath "$pictures/$name.stream.ppm")"
    printf 'thumb\t%s\t%s\t96\n' "$in" "$(winpath "$pictures/$name-96.ppm")"
    printf 'thumb\t%s\t%s\t256\n' "$in" "$(winpath "$pictures/$name-256.ppm")"
    printf 'sniff\t%s\n' "$in"
  done
  for name in "${others[@]}"; do
    local in; in="$(winpath "$work/in/$name")"
    printf 'sniff\t%s\n' "$in"
    printf 'thumb\t%s\t%s\t96\n' "$in" "$(winpath "$pictures/$name-96.ppm")"
    case "$name" in *.bmp) ;; *) printf 'file\t%s\t%s\n' "$in" "$(winpath "$pictures/$name.file.ppm")" ;; esac
  done
}

# Checks the probe's results ($1) and pictures ($2) against the native ones.
failures=0
fail() {
  echo "windows-apps: $*" >&2
  failures=$((failures + 1))
}
check_results() {
  local results="$1" pictures="$2" label="$3" in mode result name expected picture
  while IFS=$'\t' read -r in mode result; do
    result="${result%$'\r'}"
    name="${in##*\\}"
    if [ "$mode" = sniff ]; then
      # The codec claims drawings and only them; WIC gives it every drawing
      # (which it may refuse) and nothing else.
      if ! is_drawing "$work/in/$name"; then
        expected="capability 0, picked none"
        case "$name" in *.bmp) expected="capability 0, picked another" ;; esac
      elif [ "$(cat "$work/status/$name")" = ok ]; then
        expected="capability 2, picked ours"
      else
        expected="capability 2, picked ${result##* }"
        case "$result" in *ours|*none) ;; *) expected="capability 2, picked ours or none" ;; esac
      fi
      [ "$result" = "$expected" ] || fail "$label: $name: sniff gave '$result', not '$expected'"
      continue
    fi
    case "$mode" in
      "thumb "*) picture="$pictures/$name-${mode#thumb }.ppm"; expected="$work/expected/$name-${mode#thumb }.ppm" ;;
      *) picture="$pictures/$name.$mode.ppm"; expected="$work/expected/$name.ppm" ;;
    esac
    if [ ! -f "$work/status/$name" ]; then
      # Not a drawing: WIC finds no decoder that takes it (or another one
      # refuses it), and the thumbnail provider refuses it as an unknown
      # format.
      case "$mode" in
        file)
          case "$result" in
            "hr 0x88982F"*" CreateDecoderFromFilename") ;;
            *) fail "$label: $name: $mode gave '$result': a WIC error from CreateDecoderFromFilename was due" ;;
          esac ;;
        *) [ "$result" = "hr 0x88982F07 GetThumbnail" ] || fail "$label: $name: $mode gave '$result', not 'hr 0x88982F07 GetThumbnail'" ;;
      esac
      [ ! -e "$picture" ] || fail "$label: $name: $mode wrote a picture of a file that is no drawing"
    elif [ -n "${wic_error[$name]:-}" ]; then
      # Over the pixel limit: refused whatever the tool makes of the rows
      # that are there (it writes those of a run-length picture that ends
      # early, for one).
      [ "${result:3:10}" = "${wic_error[$name]}" ] || fail "$label: $name: $mode gave '$result', not ${wic_error[$name]}"
      [ ! -e "$picture" ] || fail "$label: $name: $mode wrote a picture of a drawing it refused"
    elif [ "$(cat "$work/status/$name")" = refused ]; then
      case "$result" in
        "hr 0x88982F"*) ;;
        *) fail "$label: $name: $mode gave '$result' where cdrpreview refuses the drawing: a WIC error was due" ;;
      esac
      [ ! -e "$picture" ] || fail "$label: $name: $mode wrote a picture of a drawing it refused"
    elif [ "${result%% *}" != ok ]; then
      fail "$label: $name: $mode gave '$result' where cdrpreview delivers the picture"
    elif ! cmp -s "$picture" "$expected"; then
      fail "$label: $name: $mode: the pixels differ from cdrpreview's ($(basename "$expected"))"
    fi
  done < "$results"
  echo "windows-apps: $label: $(wc -l < "$results") probe results checked"
}

# The keys the codec owns, in the registry view $1 (32 or 64), as sorted
# lines into $2.
classes='HKLM\Software\Classes'
owned_keys=(
  "$classes\\CLSID\\{766B24B1-1533-47E0-845B-9209114B7E4F}"
  "$classes\\CLSID\\{84DE6EF1-D97A-49DD-9975-8EBB2895965B}"
  "$classes\\CLSID\\{7ED96837-96F0-4812-B211-F13C24117ED3}\\Instance\\{766B24B1-1533-47E0-845B-9209114B7E4F}"
  "$classes\\.cdr"
)
snapshot_keys() {
  local view="$1" listing="$2" key i=0
  for key in "${owned_keys[@]}"; do
    wine reg query "$key" /s "/reg:$view" > "$listing.$i.raw" 2>/dev/null || rm -f "$listing.$i.raw"
    i=$((i + 1))
  done
  "$python" "$tests/registry_listing.py" "$listing".*.raw > "$listing"
  rm -f "$listing".*.raw
}
# The system PATH's entries, one a line, empty ones left out.
snapshot_path() {
  wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH > "$1.raw"
  sed -n 's/^ *PATH *REG_[A-Z_]* *//p' "$1.raw" | tr -d '\r' | tr ';' '\n' | sed '/^$/d' > "$1"
  rm -f "$1.raw"
}

# The versions of cdrreader the installer database lists, in view $1.
installed_versions() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s "/reg:$1" 2>/dev/null | tr -d '\r' |
    awk '/^HKEY_/ { name = "" } $1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" && name == "cdrreader" { print $3 }' |
    sort | tr '\n' ' ' | sed 's/ $//'
}

# Ends the prefix's processes (wine's services stay behind otherwise, even
# once the server is gone), and so its server, whose process id is $1.
end_prefix() {
  wineserver -k 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

run_arch() {
  local arch="$1" views probes
  local prefix="$work/prefix-$arch" state="$work/$arch"
  local msi="$out/cdrreader-$version-$arch.msi"
  mkdir -p "$prefix" "$state"
  export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # One wineserver for the whole prefix, so that each wine call need not
  # start one and wait for it to end.
  wineserver -f -p &
  local server=$!
  # shellcheck disable=SC2064
  trap "end_prefix $server" EXIT
  wine wineboot -i > "$state/wineboot.log" 2>&1
  case "$arch" in
    win32) views=(32); probes=(win32); folders=('Program Files/cdrreader') ;;
    win64) views=(64 32); probes=(win64 win32); folders=('Program Files/cdrreader' 'Program Files (x86)/cdrreader') ;;
  esac
  local view
  for view in "${views[@]}"; do snapshot_keys "$view" "$state/keys-before-$view"; done
  snapshot_path "$state/path-before"

  wine msiexec /i "$(winpath "$msi")" /qn > "$state/install.log" 2>&1 || { fail "$arch: msiexec /i failed"; return; }
  local drive="$prefix/drive_c"
  for file in cdrwic.dll cdrpreview.exe LICENSE.txt; do
    [ -f "$drive/${folders[0]}/$file" ] || fail "$arch: the MSI did not install ${folders[0]}/$file"
  done
  if [ "$arch" = win64 ]; then
    [ -f "$drive/${folders[1]}/cdrwic.dll" ] || fail "$arch: the MSI did not install the 32-bit codec"
  fi
  grep -q MIT "$drive/${folders[0]}/LICENSE.txt" || fail "$arch: LICENSE.txt does not name the MIT licence"
  snapshot_path "$state/path-installed"
  grep -qix 'C:\\Program Files\\cdrreader\\\?' "$state/path-installed" || fail "$arch: the MSI did not put its folder on the system PATH"

  # The keys the MSI wrote are those DllRegisterServer writes: unregister
  # (nothing may be left), register again, compare.
  for view in "${views[@]}"; do
    snapshot_keys "$view" "$state/keys-msi-$view"
    grep -q 'ThreadingModel' "$state/keys-msi-$view" || fail "$arch: the MSI wrote no codec keys in the $view-bit view"
    grep -q 'Pattern	REG_BINARY	5249464600000000434452' "$state/keys-msi-$view" ||
      fail "$arch: the $view-bit signature pattern is not REG_BINARY"
  done
  local index=0 regsvr
  for view in "${views[@]}"; do
    regsvr="C:/${folders[$index]}/cdrwic.dll"
    regsvr="${regsvr//\//\\}"
    wine regsvr32 /s /u "$regsvr" > "$state/unregister-$view.log" 2>&1 || fail "$arch: DllUnregisterServer failed ($view-bit)"
    snapshot_keys "$view" "$state/keys-unregistered-$view"
    cmp -s "$state/keys-unregistered-$view" "$state/keys-before-$view" ||
      fail "$arch: DllUnregisterServer left keys behind ($view-bit view): $(diff "$state/keys-before-$view" "$state/keys-unregistered-$view" | head -5)"
    wine regsvr32 /s "$regsvr" > "$state/register-$view.log" 2>&1 || fail "$arch: DllRegisterServer failed ($view-bit)"
    snapshot_keys "$view" "$state/keys-registered-$view"
    cmp -s "$state/keys-registered-$view" "$state/keys-msi-$view" ||
      fail "$arch: DllRegisterServer and the MSI write different keys ($view-bit view): $(diff "$state/keys-msi-$view" "$state/keys-registered-$view" | head -8)"
    index=$((index + 1))
  done

  # WIC and the thumbnail provider against the native tool.
  local probe
  for probe in "${probes[@]}"; do
    local pictures="$state/pictures-$probe"
    write_jobs "$pictures" > "$state/jobs-$probe.txt"
    wine "$out/$probe-cmake/windows/tests/wic_probe.exe" "$(winpath "$state/jobs-$probe.txt")" \
      > "$state/results-$probe.txt" 2> "$state/probe-$probe.log" || fail "$arch: the $probe probe failed: $(head -3 "$state/probe-$probe.log")"
    check_results "$state/results-$probe.txt" "$pictures" "$arch/$probe probe"
  done

  # The installed cdrpreview.exe, found on the PATH the MSI set, on the
  # drawings the native tool delivers.
  local converted="$state/cdrpreview-exe" delivered=()
  mkdir -p "$converted"
  for name in "${drawings[@]}"; do
    [ "$(cat "$work/status/$name")" = ok ] && delivered+=("$(winpath "$work/in/$name")")
  done
  wine cmd /c cdrpreview.exe -q -f ppm -o "$(winpath "$converted")" "${delivered[@]}" > "$state/cdrpreview-exe.log" 2>&1 ||
    fail "$arch: cdrpreview.exe from the PATH failed: $(head -3 "$state/cdrpreview-exe.log")"
  local compared=0
  for name in "${drawings[@]}"; do
    [ "$(cat "$work/status/$name")" = ok ] || continue
    cmp -s "$converted/${name%.cdr}.ppm" "$work/expected/$name.ppm" || fail "$arch: cdrpreview.exe: $name differs from the native tool's"
    compared=$((compared + 1))
  done
  echo "windows-apps: $arch: cdrpreview.exe from the PATH gave the native pictures of $compared drawings"

  # A newer package replaces this one; this one is then refused (no
  # downgrade), and the newer one is what gets removed below.
  local next="${version%.*}.$((${version##*.} + 1))" newer="$state/cdrreader-next-$arch.msi"
  "$root/windows/installer/make-msi.sh" "$out" "$arch" "$next" "$newer" > /dev/null
  wine msiexec /i "$(winpath "$newer")" /qn > "$state/upgrade.log" 2>&1 || fail "$arch: the upgrade to $next failed"
  [ "$(installed_versions "${views[0]}")" = "$next" ] ||
    fail "$arch: after the upgrade the installed versions are '$(installed_versions "${views[0]}")', not $next alone"
  if wine msiexec /i "$(winpath "$msi")" /qn > "$state/downgrade.log" 2>&1; then
    fail "$arch: the older package installed over the newer one"
  fi
  [ "$(installed_versions "${views[0]}")" = "$next" ] || fail "$arch: the refused downgrade changed what is installed"
  [ -f "$drive/${folders[0]}/cdrwic.dll" ] || fail "$arch: the upgrade lost cdrwic.dll"
  snapshot_keys "${views[0]}" "$state/keys-upgraded"
  grep -q "Version	REG_SZ	$next" "$state/keys-upgraded" || fail "$arch: the upgrade did not write its keys"

  wine msiexec /x "$(winpath "$newer")" /qn > "$state/uninstall.log" 2>&1 || fail "$arch: msiexec /x failed"
  [ -z "$(installed_versions "${views[0]}")" ] || fail "$arch: msiexec /x left a product registered"
  for folder in "${folders[@]}"; do
    [ ! -e "$drive/$folder" ] || fail "$arch: $folder is left after msiexec /x: $(ls "$drive/$folder")"
  done
  for view in "${views[@]}"; do
    snapshot_keys "$view" "$state/keys-after-$view"
    cmp -s "$state/keys-after-$view" "$state/keys-before-$view" ||
      fail "$arch: msiexec /x left keys behind ($view-bit view): $(diff "$state/keys-before-$view" "$state/keys-after-$view" | head -5)"
  done
  snapshot_path "$state/path-after"
  cmp -s "$state/path-after" "$state/path-before" || fail "$arch: msiexec /x left the PATH changed: $(diff "$state/path-before" "$state/path-after")"

  end_prefix "$server"
  trap - EXIT
  echo "windows-apps: $arch: installed, checked and removed"
}

start=$SECONDS
for arch in win32 win64; do
  run_arch "$arch"
done

echo "windows-apps: wine part took $((SECONDS - start)) s"
if [ "$failures" -gt 0 ]; then
  echo "windows-apps: $failures failures" >&2
  exit 1
fi
rm -rf "$work"/prefix-*

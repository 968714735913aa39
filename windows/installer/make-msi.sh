#!/usr/bin/env bash
# Makes build/windows/cdrreader-VERSION-ARCH.msi from the architecture's
# build in OUT/ARCH (and, for win64, the 32-bit codec in OUT/win32): wixl
# builds the package from cdrreader.wxs, then msibuild adds what wixl cannot
# write: the signature's Pattern and Mask as REG_BINARY, the pixel format's
# key (a key without values), and the PATH entry (the Environment table and
# the actions that write and remove it).
# Usage: windows/installer/make-msi.sh OUT ARCH [VERSION MSI]
# (VERSION and MSI: another version number and file, for the upgrade test)
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$(realpath -m "$1")"
arch="$2"
for tool in wixl msibuild; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-msi: no $tool (Debian packages wixl and msitools)" >&2
    exit 1
  fi
done
licence="$root/LICENSE"
if [ ! -f "$licence" ]; then
  echo "make-msi: no LICENSE at the top of the source tree: the package names and carries its licence" >&2
  exit 1
fi
version="${3:-$(cat "$root/VERSION")}"
case "$arch" in
  win32) wixarch=x86; codecs=(Codec) ;;
  win64) wixarch=x64; codecs=(Codec Codec32) ;;
  *) echo "make-msi: unknown architecture $arch (win32 or win64)" >&2; exit 2 ;;
esac
msi="$(realpath -m "${4:-$out/cdrreader-$version-$arch.msi}")"
rm -f "$msi" "$msi.part"

# wixl takes the sources relative to the folder it runs in (OUT).
cp "$licence" "$out/$arch/LICENSE.txt"
(cd "$out" && wixl -a "$wixarch" -D "Arch=$wixarch" -D "Version=$version" -I "$here" -o "$msi.part" "$here/cdrreader.wxs") 2>&1 | { grep -v 'GLib-GObject-WARNING\|^$' >&2 || true; }
[ -f "$msi.part" ] || { echo "make-msi: wixl made no package" >&2; exit 1; }

formats='Software\Classes\CLSID\{766B24B1-1533-47E0-845B-9209114B7E4F}\Formats\{6FDDC324-4E03-4BFE-B185-3D77768DC90C}'
queries=(
  "UPDATE \`Registry\` SET \`Value\` = '#x5249464600000000434452' WHERE \`Name\` = 'Pattern'"
  "UPDATE \`Registry\` SET \`Value\` = '#xffffffff00000000ffffff' WHERE \`Name\` = 'Mask'"
  "CREATE TABLE \`Environment\` (\`Environment\` CHAR(72) NOT NULL, \`Name\` CHAR(255) NOT NULL LOCALIZABLE, \`Value\` CHAR(255) LOCALIZABLE, \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`Environment\`)"
  # Appended to the system PATH ([~] stands for what is there), removed on uninstall.
  "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PATH', '=-*PATH', '[~];[INSTALLDIR]', 'Tool')"
  "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)"
  "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
)
for codec in "${codecs[@]}"; do
  # '*': the key is made on install and removed on uninstall.
  queries+=("INSERT INTO \`Registry\` (\`Registry\`, \`Root\`, \`Key\`, \`Name\`, \`Component_\`) VALUES ('Formats$codec', 2, '$formats', '*', '$codec')")
done
for query in "${queries[@]}"; do
  msibuild "$msi.part" -q "$query"
done
mv "$msi.part" "$msi"
echo "make-msi: $msi"

#!/usr/bin/env bash
# Makes build/windows/cdrreader-VERSION-ARCH.msi from the architecture's
# build in OUT/ARCH (and, for win64, the 32-bit codec in OUT/win32): wixl
# builds the package from cdrreader.wxs and the codec's includes, generated
# from the one table of keys (windows/registry/registry.py), then msibuild
# adds what wixl cannot write (the queries the table gives: the signature's
# Pattern and Mask as REG_BINARY, keys without values), the PATH entry (the
# Environment table and the actions that write and remove it), and the
# order and kinds of the custom actions wixl gets wrong.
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
  win32) wixarch=x86 ;;
  win64) wixarch=x64 ;;
  *) echo "make-msi: unknown architecture $arch (win32 or win64)" >&2; exit 2 ;;
esac
msi="$(realpath -m "${4:-$out/cdrreader-$version-$arch.msi}")"
rm -f "$msi" "$msi.part"
[ -x /usr/bin/python3 ] || { echo "make-msi: no /usr/bin/python3 (Debian package python3)" >&2; exit 1; }

# wixl takes the sources relative to the folder it runs in (OUT).
cp "$licence" "$out/$arch/LICENSE.txt"
includes="$out/$arch-wix"
rm -rf "$includes"
mkdir -p "$includes"
table="$root/windows/registry/registry.py"
/usr/bin/python3 "$table" wix "$arch" "$includes"
(cd "$out" && wixl -a "$wixarch" -D "Arch=$wixarch" -D "Version=$version" -I "$includes" -o "$msi.part" "$here/cdrreader.wxs") 2>&1 | { grep -v 'GLib-GObject-WARNING\|^$' >&2 || true; }
[ -f "$msi.part" ] || { echo "make-msi: wixl made no package" >&2; exit 1; }

mapfile -t queries < <(/usr/bin/python3 "$table" msi-queries "$arch")
queries+=(
  "CREATE TABLE \`Environment\` (\`Environment\` CHAR(72) NOT NULL, \`Name\` CHAR(255) NOT NULL LOCALIZABLE, \`Value\` CHAR(255) LOCALIZABLE, \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`Environment\`)"
  # Appended to the system PATH ([~] stands for what is there), removed on uninstall.
  "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PATH', '=-*PATH', '[~];[INSTALLDIR]', 'Tool')"
  "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)"
  "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
  # The older package goes before the newer one is installed (wixl puts it
  # after InstallFinalize, where removing it takes the upgrade code both share).
  "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 1401 WHERE \`Action\` = 'RemoveExistingProducts'"
  # An immediate DLL action from the Binary table whose result is ignored
  # (wixl adds msidbCustomActionTypeNoImpersonate, which only deferred
  # actions take).
  "UPDATE \`CustomAction\` SET \`Type\` = 65 WHERE \`Action\` = 'NotifyShellOfAssociations'"
  # The shared values' actions where they belong (wixl numbers actions
  # placed before another one, or after a custom action, wrongly): their
  # removal just before the installer removes the codec's keys, their
  # writing (with its rollback first) just after it wrote them.
  "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 2598 WHERE \`Action\` = 'RemoveSharedValues'"
  "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 2599 WHERE \`Action\` = 'RemoveSharedValues32'"
  "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 5001 WHERE \`Action\` = 'UndoSharedValues'"
  "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 5002 WHERE \`Action\` = 'InstallSharedValues'"
  "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 5003 WHERE \`Action\` = 'UndoSharedValues32'"
  "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 5004 WHERE \`Action\` = 'InstallSharedValues32'"
  # Rollback actions: in the script, on rollback only (wixl leaves out both
  # flags), elevated, result ignored.
  "UPDATE \`CustomAction\` SET \`Type\` = 3393 WHERE \`Action\` = 'UndoSharedValues' OR \`Action\` = 'UndoSharedValues32'"
)
for query in "${queries[@]}"; do
  msibuild "$msi.part" -q "$query"
done
mv "$msi.part" "$msi"
echo "make-msi: $msi"

"""The registry of a wine prefix as wine keeps it on disk, and comparisons
of two snapshots of it against the codec's table of keys
(windows/registry/registry.py), for the Windows applications' leg
(apps_test.py): what was added, removed or changed, less wine's own
bookkeeping; whether a change is the codec's rows and nothing else.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "registry"))
import registry  # noqa: E402


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)

def parse_reg(text, root):
    """One of wine's registry files (system.reg, user.reg) as {key: {name:
    data}}, the keys under root (name "" for the default value, data as the
    file writes it)."""
    keys = {}
    current = None
    pending = ""
    for raw in text.replace("\r", "").split("\n"):
        line = pending + raw.strip() if pending else raw
        if line.endswith("\\") and current is not None and not line.startswith("["):
            pending = line[:-1]
            continue
        pending = ""
        if line.startswith("#") or line.startswith(";"):
            continue
        if line.startswith("["):
            name = root + "\\" + line[1:line.rindex("]")].replace("\\\\", "\\")
            current = keys.setdefault(name, {})
            # The file holds a key without values only where it has no
            # subkeys: its parents are there all the same.
            while "\\" in name:
                name = name.rsplit("\\", 1)[0]
                keys.setdefault(name, {})
        elif current is not None and line.startswith("@="):
            current[""] = line[2:]
        elif current is not None and line.startswith('"'):
            at, name = 1, []
            while at < len(line) and line[at] != '"':
                if line[at] == "\\" and at + 1 < len(line):
                    at += 1
                name.append(line[at])
                at += 1
            current["".join(name)] = line[at + 2:]
    return keys


def reg_text(data):
    """The text of a REG_SZ or REG_EXPAND_SZ as the export writes it."""
    if data.startswith('"'):
        return data[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    if data.startswith('str(2):"'):
        return reg_text(data[7:])
    if data.startswith("hex(2):"):
        raw = bytes(int(b, 16) for b in data[7:].replace(" ", "").split(",") if b)
        return raw.decode("utf-16-le").rstrip("\0")
    return data


ENVIRONMENT = r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\Environment"
# Wine's own bookkeeping, which changes whenever programs run: its count of
# service starts, the display driver's state once a program loads user32's
# drivers, the devices and driver classes its plug and play manager sets up
# as the prefix starts, the network cards it lists once a program asks.
NOISE = (r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\ServiceCurrent",
         r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Video",
         r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\DeviceClasses",
         r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Class",
         r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Enum",
         r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\NetworkCards",
         r"HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\NetworkCards")
# The installer's own record of the product: there while it is installed.
INSTALLER_RECORD = (r"HKEY_LOCAL_MACHINE\Software\Classes\Installer",
                    r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Installer",
                    r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall",
                    r"HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall",
                    r"HKEY_CURRENT_USER\Software\Microsoft\Installer")


def under(key, prefixes):
    lower = key.lower()
    return any(lower == p.lower() or lower.startswith(p.lower() + "\\") for p in prefixes)


class Registry:
    """A whole-registry snapshot: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER,
    both views in a 64-bit prefix (the 32-bit one lies in Wow6432Node)."""

    def __init__(self, keys):
        self.keys = {k: v for k, v in keys.items() if not under(k, NOISE)}
        env = self.keys.get(ENVIRONMENT, {})
        # The PATH by its entries: wine leaves the ';' of a removed entry.
        if "PATH" in env:
            entries = [e for e in reg_text(env["PATH"]).split(";") if e]
            env = dict(env, PATH=";".join(entries))
            self.keys[ENVIRONMENT] = env

    def without(self, prefixes):
        return Registry({k: v for k, v in self.keys.items() if not under(k, prefixes)})

    def values(self):
        return {(k, n): d for k, vs in self.keys.items() for n, d in vs.items()}


def changes(before, after):
    """(added keys, removed keys, added values, removed values, changed values)."""
    bk, ak = set(before.keys), set(after.keys)
    bv, av = before.values(), after.values()
    changed = sorted((k, n) for (k, n) in set(bv) & set(av) if bv[(k, n)] != av[(k, n)])
    return (sorted(ak - bk), sorted(bk - ak), sorted(set(av) - set(bv)), sorted(set(bv) - set(av)), changed)


def describe(diff, limit=8):
    names = ("added keys", "removed keys", "added values", "removed values", "changed values")
    out = []
    for name, items in zip(names, diff):
        if items:
            out.append("%s: %s%s" % (name, "; ".join(str(i) for i in items[:limit]),
                                     " ..." if len(items) > limit else ""))
    return " | ".join(out)


def without_package(snapshot):
    """The registry less what an installed package keeps beside the codec's
    keys: the installer's record and the PATH entry."""
    reduced = snapshot.without(INSTALLER_RECORD)
    env = dict(reduced.keys.get(ENVIRONMENT, {}))
    if "PATH" in env:
        entries = [e for e in env["PATH"].split(";") if e.rstrip("\\").lower() != "c:\\program files\\cdrreader"]
        env["PATH"] = ";".join(entries)
        reduced.keys[ENVIRONMENT] = env
    return reduced


def same(before, after, what, installer_keys=False):
    """before equals after; with installer_keys, after may hold empty keys of
    the installer's own record, which wine's msi makes on the first install
    and keeps (Windows has them from the start)."""
    if installer_keys:
        after = Registry({k: v for k, v in after.keys.items()
                          if k in before.keys or not under(k, INSTALLER_RECORD) or v})
    diff = changes(before, after)
    check(not any(diff), "%s: the registry differs: %s" % (what, describe(diff)))


def neutral(key):
    """A key without the registry view it lies in."""
    return key.replace("\\Wow6432Node\\", "\\").replace("HKEY_LOCAL_MACHINE\\", "")


def table_rows(dlls, skipped=()):
    """The table's rows as (key, name, data) sets: every row (rows), and the
    keys the rows make."""
    rows = set()
    keys = set()

    def add(key, name, kind, data):
        name = name or ""
        keys.add(key)
        parts = key.split("\\")
        for n in range(1, len(parts)):
            keys.add("\\".join(parts[:n]))
        if kind == "key":
            return
        if kind == "sz" and data == registry.DLL:
            for dll in dlls:
                rows.add((key, name, '"%s"' % dll.replace("\\", "\\\\")))
            return
        rows.add((key, name, export_data(kind, data)))

    for key, name, kind, data in registry.own_rows():
        add(key, name, kind, data)
    for ident, key, name, kind, data, _, _ in registry.shared_rows():
        if ident in skipped:
            continue
        add(key, name, kind, data)
        add(registry.marker_key(), ident, "dword", 1)
    return rows, keys


def export_data(kind, data):
    if kind == "sz":
        return '"%s"' % data.replace("\\", "\\\\").replace('"', '\\"').replace(registry.VERSION, VERSION[0])
    if kind == "dword":
        return "dword:%08x" % data
    return "hex:" + ",".join("%02x" % b for b in data)


VERSION = [""]


def only_codec_additions(before, after, dlls, what, skipped=(), installer=False):
    """after is before plus the codec's rows (less skipped ones) and, for
    the MSI, the installer's record, and nothing else."""
    added_keys, removed_keys, added_values, removed_values, changed = changes(before, after)
    path_changed = [c for c in changed if c == (ENVIRONMENT, "PATH")]
    check(not removed_keys and not removed_values and len(changed) == len(path_changed),
          "%s: not additions alone: %s" % (what, describe(([], removed_keys, [], removed_values,
                                                          [c for c in changed if c not in path_changed]))))
    check(installer or not path_changed, "%s: the PATH changed" % what)
    rows, keys = table_rows(dlls, skipped)
    record = INSTALLER_RECORD if installer else ()
    seen = set()
    for key in added_keys:
        if under(key, record):
            continue
        check(neutral(key) in keys, "%s: a key that is no row of the codec's table: %s" % (what, key))
    values = after.values()
    for key, name in added_values:
        if under(key, record):
            continue
        row = (neutral(key), name, values[(key, name)])
        check(row in rows, "%s: a value that is no row of the codec's table: %s" % (what, row))
        seen.add(row)
    missing = [r for r in rows if r not in seen and not (r[2].startswith('"') and r[2][1:-1].replace("\\\\", "\\") in dlls
                                                          and any(s[:2] == r[:2] for s in seen))]
    check(not missing, "%s: rows of the codec's table not written: %s" % (what, missing[:5]))

#!/usr/bin/python3
"""The Windows applications under wine, for each architecture in a fresh
prefix of its own (WINEARCH set, one wineserver kept for the prefix, every
output into files), as a user's programs meet them:

- install: the MSI by msiexec /qn: its files, the MIT licence, the PATH
  entry; a whole-registry comparison before and after: only additions, each
  a row of the codec's table (windows/registry/registry.py) or the
  installer's own record of the product, and every row there; the shell
  told that associations changed (SHChangeNotify(SHCNE_ASSOCCHANGED), seen
  in wine's trace);
- register: regsvr32 /u in each registry view leaves the registry as the
  MSI found it but for the installer's record, regsvr32 writes back exactly
  what the MSI wrote, and both tell the shell;
- decode: the shared corpus, the project's fixtures and the leg's own
  drawings through WIC (wic_probe.exe: from a file and from a stream, the
  frame's own form with its palette, 24bppBGR and 32bppBGRA through
  IWICBitmapSourceTransform and WIC's converter, rectangles), the thumbnail
  provider by CLSID at 96 and 256 and the decoder's sniffing, against the
  native cdrpreview; the 64-bit prefix runs the 32-bit probe as well;
- properties: the property handler by CLSID on every file, each value equal
  to `cdrpreview --json`'s (handler_probe.exe);
- streams: the decoder, the thumbnail provider and the property handler
  over streams that return 1, 7 or 4096 bytes a Read, refuse Seek, and fail
  at chosen bytes;
- memory: what one open decoder holds on cut drawings that claim large
  pictures, and on a large one beside wine's BMP decoder on the same pixels;
- tool: the installed cdrpreview.exe from the new PATH;
- upgrade: a newer package over it, the older one then refused;
- uninstall: msiexec /x leaves no file and the registry as it was before
  the install;
- coexistence: a stand-in drawing program that owns .cdr (its ProgID, its
  thumbnail handler in the extension's ShellEx key, its property handler,
  its content type), installed after the codec, keeps its values when the
  codec goes; registered first, the MSI and then regsvr32 add only the
  codec's keys beside it, leave every value of it as it was, and removing
  them leaves the registry equal to the one before.

    apps_test.py --root ROOT --out BUILD/windows --native CDRPREVIEW --work DIR
                 [--shared DIR] [--fixtures DIR] [CASE...]

CASE names a case ("install") for every architecture or one ("win64/install");
the cases of an architecture run in order in its prefix. Prints one line a
case and "windows-apps: N passed, N failed, N skipped"; exits 1 when a case
failed.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "registry"))
import registry  # noqa: E402
from wine_prefix import Prefix, winpath  # noqa: E402
from wine_registry import (ENVIRONMENT, INSTALLER_RECORD, VERSION, check, neutral,  # noqa: E402
                           only_codec_additions, reg_text, same, under, without_package)

ARCHES = ("win32", "win64")
ASSOC_CHANGED = "SHChangeNotify (0x08000000,0x00000000,"  # SHCNE_ASSOCCHANGED, SHCNF_IDLIST
HRESULTS = {"UNKNOWNIMAGEFORMAT": "0x88982F07", "IMAGESIZEOUTOFRANGE": "0x88982F51",
            "BADSTREAMDATA": "0x88982F70"}


class Skip(Exception):
    pass


def is_drawing(path):
    with open(path, "rb") as f:
        start = f.read(11)
    return len(start) == 11 and start[:4] == b"RIFF" and start[8:11] == b"CDR"


def told_shell(text, what):
    check(ASSOC_CHANGED in text, "%s did not tell the shell that associations changed" % what)


# --- the inputs and what the native tool makes of them -------------------------

class Inputs:
    def __init__(self, args, work):
        self.work = work
        self.folder = os.path.join(work, "in")
        self.expected = os.path.join(work, "expected")
        os.makedirs(self.folder, exist_ok=True)
        os.makedirs(self.expected, exist_ok=True)
        self.native = args.native
        shared = args.shared
        if shared and os.path.isdir(os.path.join(shared, "bmpsuite")):
            for sub in ("g", "q", "b"):
                d = os.path.join(shared, "bmpsuite", sub)
                for name in sorted(os.listdir(d)):
                    if name.endswith(".cdr"):
                        shutil.copy(os.path.join(d, name), os.path.join(self.folder, "suite-%s-%s" % (sub, name)))
            for name in ("pal8", "rgb24"):
                shutil.copy(os.path.join(shared, "bmpsuite", "g", name + ".bmp"),
                            os.path.join(self.folder, "suite-%s.bmp" % name))
        else:
            print("windows-apps: no shared corpus: its drawings are left out")
        self.too_large = {"own-too-large.cdr"}
        if args.fixtures:
            for name in sorted(os.listdir(args.fixtures)):
                if name.endswith(".cdr"):
                    shutil.copy(os.path.join(args.fixtures, name), os.path.join(self.folder, "fixture-" + name))
            with open(os.path.join(args.fixtures, "manifest.tsv")) as f:
                for line in f.read().splitlines()[1:]:
                    fields = line.split("\t")
                    if len(fields) > 1 and fields[1] == "CDRP_TOO_LARGE":
                        self.too_large.add("fixture-%s.cdr" % fields[0])
        own = os.path.join(work, "own")
        subprocess.check_call([sys.executable, os.path.join(HERE, "make_drawings.py"), own])
        for name in sorted(os.listdir(own)):
            shutil.copy(os.path.join(own, name), os.path.join(self.folder, "own-" + name))
        self.large = os.path.join(work, "large")
        subprocess.check_call([sys.executable, os.path.join(HERE, "make_drawings.py"), self.large,
                               "--large", "4000", "3000", "8"])

        self.drawings, self.others, self.status, self.json = [], [], {}, {}
        names = sorted(os.listdir(self.folder))
        for name in names:
            (self.drawings if is_drawing(self.path(name)) else self.others).append(name)
        with concurrent.futures.ThreadPoolExecutor(max_workers=int(os.environ.get("CDR_JOBS", "4"))) as pool:
            for name, (info, status) in zip(names, pool.map(self.describe, names)):
                self.json[name] = info
                if status:
                    self.status[name] = status
        print("windows-apps: %d drawings (%d delivered natively), %d other files"
              % (len(self.drawings), sum(1 for s in self.status.values() if s == "ok"), len(self.others)))

    def describe(self, name):
        """cdrpreview --json of the file and, for a drawing, whether the tool
        delivers it ("ok", with its picture and thumbnails) or refuses it."""
        path = self.path(name)
        info = subprocess.run([self.native, "--json", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        described = json.loads(info.stdout.decode() or "{}")
        if not is_drawing(path):
            return described, None
        if subprocess.call([self.native, "-q", "-f", "ppm", "-o", self.expected_of(name), path],
                           stderr=subprocess.DEVNULL) != 0:
            return described, "refused"
        for side in (96, 256):
            subprocess.check_call([self.native, "-q", "--size", str(side), "-f", "ppm", path,
                                   self.expected_of(name, side)])
        return described, "ok"

    def path(self, name):
        return os.path.join(self.folder, name)

    def expected_of(self, name, side=None):
        return os.path.join(self.expected, name + (".ppm" if side is None else "-%d.ppm" % side))


# --- the cases -----------------------------------------------------------------

class Leg:
    def __init__(self, args):
        self.args = args
        self.root = os.path.abspath(args.root)
        self.out = os.path.abspath(args.out)
        self.work = os.path.abspath(args.work)
        VERSION[0] = open(os.path.join(self.root, "VERSION")).read().strip()
        self.version = VERSION[0]
        self.inputs = None
        self.prefix = None
        self.before = None

    def msi(self, arch):
        return os.path.join(self.out, "cdrreader-%s-%s.msi" % (self.version, arch))

    def probe(self, arch, name):
        return os.path.join(self.out, "%s-cmake" % arch, "windows", "tests", name + ".exe")

    def run_probe(self, arch, name, jobs, label):
        """Runs a probe of arch on the jobs (lists of fields); its results
        as {(file name, label): result}."""
        p = self.prefix
        jobs_file = os.path.join(p.logs, "jobs-%s.txt" % label)
        with open(jobs_file, "w", newline="\n") as f:
            for job in jobs:
                f.write("\t".join(job) + "\n")
        _, text = p.run([self.probe(arch, name), winpath(jobs_file)], label)
        results = {}
        for line in text.replace("\r", "").split("\n"):
            fields = line.split("\t")
            if len(fields) == 3:
                results[(fields[0].rsplit("\\", 1)[-1], fields[1])] = fields[2]
        check(len(results) == len(jobs), "%s: %d results for %d jobs: %s" % (label, len(results), len(jobs), text[-300:]))
        return results

    # The whole package ---------------------------------------------------------

    def case_package(self):
        """Both MSIs name their licence; the codec exports the COM entry
        points and the installer's actions alone and imports system DLLs only."""
        objdump = {"win32": "i686-w64-mingw32-objdump", "win64": "x86_64-w64-mingw32-objdump"}
        system = {"kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "gdi32.dll", "advapi32.dll",
                  "user32.dll", "shell32.dll"}
        for arch in ARCHES:
            info = subprocess.check_output(["msiinfo", "suminfo", self.msi(arch)]).decode()
            check("Comments: Licence: MIT" in info, "%s: the MSI does not name its licence" % arch)
            tables = subprocess.check_output([objdump[arch], "-p", os.path.join(self.out, arch, "cdrwic.dll")]).decode()
            exports = sorted(re.findall(r"^\t\[ *\d+\] (\S+)$", tables.split("[Ordinal/Name Pointer] Table")[1]
                                        .split("\n\n")[0], re.M))
            check(exports == ["DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer",
                              "InstallSharedValues", "NotifyShellOfAssociations", "RemoveSharedValues"],
                  "%s: cdrwic.dll exports %s" % (arch, exports))
            for dll in re.findall(r"^\tDLL Name: (\S+)", tables, re.M):
                check(dll.lower() in system, "%s: cdrwic.dll imports %s, which is no system DLL" % (arch, dll))
            print("windows-apps: cdrreader-%s-%s.msi %d bytes" % (self.version, arch, os.path.getsize(self.msi(arch))))

    # One architecture, in order --------------------------------------------------

    def case_install(self, arch):
        p = self.prefix
        self.before = p.snapshot()
        _, log = p.run(["msiexec", "/i", winpath(self.msi(arch)), "/qn"], "install", trace=True)
        told_shell(log, "msiexec /i")
        top = os.path.join(p.drive, p.folders[p.views[0]], "cdrreader")
        for name in ("cdrwic.dll", "cdrpreview.exe", "LICENSE.txt"):
            check(os.path.isfile(os.path.join(top, name)), "the MSI did not install %s" % name)
        if arch == "win64":
            check(os.path.isfile(os.path.join(p.drive, "Program Files (x86)", "cdrreader", "cdrwic.dll")),
                  "the MSI did not install the 32-bit codec")
        check("MIT" in open(os.path.join(top, "LICENSE.txt")).read(), "LICENSE.txt does not name the MIT licence")
        self.installed = p.snapshot()
        path = reg_text(self.installed.keys[ENVIRONMENT]["PATH"]).split(";")
        check(any(e.rstrip("\\").lower() == "c:\\program files\\cdrreader" for e in path),
              "the MSI did not put its folder on the system PATH: %s" % path)
        only_codec_additions(self.before, self.installed, p.dlls(), "msiexec /i", installer=True)

    def unregister(self, label):
        p = self.prefix
        for view in p.views:
            _, log = p.run(["regsvr32", "/s", "/u", p.dll(view)], "%s-unregister-%s" % (label, view), trace=True)
            told_shell(log, "DllUnregisterServer (%s-bit)" % view)
        return p.snapshot()

    def register(self, label):
        p = self.prefix
        for view in p.views:
            _, log = p.run(["regsvr32", "/s", p.dll(view)], "%s-register-%s" % (label, view), trace=True)
            told_shell(log, "DllRegisterServer (%s-bit)" % view)
        return p.snapshot()

    def case_register(self, arch):
        """With the package installed, regsvr32 /u leaves what the MSI
        found, but for the installer's record and the PATH; regsvr32 then
        writes exactly what the MSI wrote."""
        unregistered = self.unregister("register")
        registered = self.register("register")
        same(without_package(self.before), without_package(unregistered), "regsvr32 /u after the MSI")
        same(self.installed, registered, "regsvr32 after regsvr32 /u, against what the MSI wrote")

    def decode_jobs(self, pictures):
        jobs = []
        inp = self.inputs
        for name in inp.drawings:
            w = winpath(inp.path(name))
            jobs += [["file", w, winpath(os.path.join(pictures, name + ".file.ppm"))],
                     ["stream", w, winpath(os.path.join(pictures, name + ".stream.ppm"))],
                     ["thumb", w, winpath(os.path.join(pictures, name + "-96.ppm")), "96"],
                     ["thumb", w, winpath(os.path.join(pictures, name + "-256.ppm")), "256"],
                     ["sniff", w]]
        for name in inp.others:
            w = winpath(inp.path(name))
            jobs += [["sniff", w], ["thumb", w, winpath(os.path.join(pictures, name + "-96.ppm")), "96"]]
            if not name.endswith(".bmp"):
                jobs.append(["file", w, winpath(os.path.join(pictures, name + ".file.ppm"))])
        return jobs

    def check_decode(self, results, pictures, label):
        inp = self.inputs
        wrong = []
        for (name, mode), result in sorted(results.items()):
            def fail(why):
                wrong.append("%s: %s %s: %s" % (label, name, mode, why))
            if mode == "sniff":
                if not is_drawing(inp.path(name)):
                    due = "capability 0, picked " + ("another" if name.endswith(".bmp") else "none")
                    ok = result == due
                elif inp.status[name] == "ok":
                    due = "capability 2, picked ours"
                    ok = result == due
                else:
                    due = "capability 2, picked ours or none"
                    ok = result in ("capability 2, picked ours", "capability 2, picked none")
                if not ok:
                    fail("gave %r, not %r" % (result, due))
                continue
            if mode.startswith("thumb "):
                side = int(mode.split()[1])
                picture = os.path.join(pictures, "%s-%d.ppm" % (name, side))
                expected = inp.expected_of(name, side)
            else:
                picture = os.path.join(pictures, "%s.%s.ppm" % (name, mode))
                expected = inp.expected_of(name)
            if name not in inp.status:
                # Not a drawing: WIC finds no decoder that takes it (or another
                # refuses it); the thumbnail provider refuses an unknown format.
                if mode == "file":
                    if not re.match(r"hr 0x88982F.. CreateDecoderFromFilename$", result):
                        fail("gave %r: a WIC error from CreateDecoderFromFilename was due" % result)
                elif result != "hr %s GetThumbnail" % HRESULTS["UNKNOWNIMAGEFORMAT"]:
                    fail("gave %r, not the unknown format from GetThumbnail" % result)
            elif name in inp.too_large:
                if not result.startswith("hr " + HRESULTS["IMAGESIZEOUTOFRANGE"]):
                    fail("gave %r, not WINCODEC_ERR_IMAGESIZEOUTOFRANGE" % result)
            elif inp.status[name] == "refused":
                if not result.startswith("hr 0x88982F"):
                    fail("gave %r where cdrpreview refuses the drawing: a WIC error was due" % result)
            elif not result.startswith("ok "):
                fail("gave %r where cdrpreview delivers the picture" % result)
            else:
                if mode in ("file", "stream"):
                    palette = inp.json[name].get("pixelKind") != 4
                    form = result.split()[-1]
                    if form != ("indexed" if palette else "bgr"):
                        fail("the frame's own form is %s" % form)
                if open(picture, "rb").read() != open(expected, "rb").read():
                    fail("the pixels differ from cdrpreview's (%s)" % os.path.basename(expected))
                continue
            if os.path.exists(picture):
                fail("wrote a picture of a file it refused")
        check(not wrong, "%d wrong results:\n  %s" % (len(wrong), "\n  ".join(wrong[:20])))
        print("windows-apps: %s: %d probe results checked" % (label, len(results)))

    def case_decode(self, arch):
        probes = ["win32"] if arch == "win32" else ["win64", "win32"]
        for probe in probes:
            pictures = os.path.join(self.work, arch, "pictures-" + probe)
            os.makedirs(pictures, exist_ok=True)
            results = self.run_probe(probe, "wic_probe", self.decode_jobs(pictures), "wic_probe-" + probe)
            self.check_decode(results, pictures, "%s/%s probe" % (arch, probe))

    def case_properties(self, arch):
        inp = self.inputs
        names = inp.drawings + inp.others
        for probe in (["win32"] if arch == "win32" else ["win64", "win32"]):
            results = self.run_probe(probe, "handler_probe", [["props", winpath(inp.path(n))] for n in names],
                                     "props-" + probe)
            wrong = []
            for name in names:
                j = inp.json[name]
                if j.get("width", 0) > 0 and j.get("height", 0) > 0:
                    due = "props %d %d %d 96 96 %d x %d" % (j["width"], j["height"], j["bitsPerPixel"], j["width"],
                                                             j["height"])
                elif not is_drawing(inp.path(name)):
                    due = "hr %s Initialize" % HRESULTS["UNKNOWNIMAGEFORMAT"]
                else:
                    due = "props none"
                got = results[(name, "props")]
                if got != due:
                    wrong.append("%s: %r, not %r (cdrpreview --json)" % (name, got, due))
            check(not wrong, "%s probe: %d wrong properties:\n  %s" % (probe, len(wrong), "\n  ".join(wrong[:20])))
            print("windows-apps: %s/%s: the properties of %d files equal cdrpreview --json's" % (arch, probe, len(names)))

    def case_streams(self, arch):
        inp = self.inputs
        names = [n for n in inp.drawings + inp.others if not n.startswith("suite-")]
        results = self.run_probe(arch, "handler_probe", [["streams", winpath(inp.path(n))] for n in names], "streams")
        wrong = ["%s: %s" % (n, results[(n, "streams")]) for n in names
                 if not results[(n, "streams")].startswith("streams ok ")]
        check(not wrong, "%d files:\n  %s" % (len(wrong), "\n  ".join(wrong[:20])))
        cases = sum(int(results[(n, "streams")].split()[-1]) for n in names)
        print("windows-apps: %s: %d stream cases over %d files" % (arch, cases, len(names)))

    def memory(self, arch, path):
        result = self.run_probe(arch, "wic_probe", [["memory", winpath(path)]], "memory")
        text = list(result.values())[0]
        m = re.match(r"memory hr (\S+) held (\d+) peak (\d+)$", text)
        check(m, "memory of %s: %r" % (path, text))
        return m.group(1), int(m.group(2))

    def case_memory(self, arch):
        """Each decoder in a process of its own (the peak is the process's)."""
        mib = 1 << 20
        for name in ("own-cut-tall.cdr", "own-cut-wide-pal8.cdr"):
            hr, held = self.memory(arch, self.inputs.path(name))
            check(hr == HRESULTS["BADSTREAMDATA"], "%s: CopyPixels gave %s, not WINCODEC_ERR_BADSTREAMDATA" % (name, hr))
            check(held <= 2 * mib, "%s: an open decoder of a cut drawing holds %d bytes" % (name, held))
            print("windows-apps: %s: %s holds %d KiB after its rows stopped" % (arch, name, held >> 10))
        hr, held = self.memory(arch, os.path.join(self.inputs.large, "large.cdr"))
        check(hr == "0x00000000", "large.cdr: CopyPixels gave %s" % hr)
        _, bmp = self.memory(arch, os.path.join(self.inputs.large, "large.bmp"))
        check(held <= 4000 * 3000 + 2 * mib and held <= bmp * 1.2,
              "an open decoder of a 4000 x 3000 8-bit drawing holds %d bytes (wine's BMP decoder %d)" % (held, bmp))
        print("windows-apps: %s: 4000 x 3000 at 8 bits: the decoder holds %.1f MiB, wine's BMP decoder %.1f MiB"
              % (arch, held / mib, bmp / mib))

    def case_tool(self, arch):
        p = self.prefix
        inp = self.inputs
        converted = os.path.join(self.work, arch, "cdrpreview-exe")
        os.makedirs(converted, exist_ok=True)
        delivered = [n for n in inp.drawings if inp.status[n] == "ok"]
        p.run(["cmd", "/c", "cdrpreview.exe", "-q", "-f", "ppm", "-o", winpath(converted)] +
              [winpath(inp.path(n)) for n in delivered], "cdrpreview-exe")
        wrong = [n for n in delivered if open(os.path.join(converted, n[:-4] + ".ppm"), "rb").read() !=
                 open(inp.expected_of(n), "rb").read()]
        check(not wrong, "cdrpreview.exe: %d pictures differ from the native tool's: %s" % (len(wrong), wrong[:5]))
        print("windows-apps: %s: cdrpreview.exe from the PATH gave the native pictures of %d drawings"
              % (arch, len(delivered)))

    def installed_versions(self):
        p = self.prefix
        versions = []
        snap = p.snapshot()
        for key, values in snap.keys.items():
            if under(key, INSTALLER_RECORD[2:4]) and reg_text(values.get("DisplayName", "")) .startswith("cdrreader"):
                versions.append(reg_text(values.get("DisplayVersion", "")))
        return sorted(versions)

    def case_upgrade(self, arch):
        p = self.prefix
        major, minor, patch = self.version.split(".")
        self.next = "%s.%s.%d" % (major, minor, int(patch) + 1)
        self.newer = os.path.join(self.work, arch, "cdrreader-next-%s.msi" % arch)
        os.makedirs(os.path.dirname(self.newer), exist_ok=True)
        subprocess.check_call([os.path.join(self.root, "windows", "installer", "make-msi.sh"), self.out, arch,
                               self.next, self.newer], stdout=subprocess.DEVNULL)
        p.run(["msiexec", "/i", winpath(self.newer), "/qn"], "upgrade")
        check(self.installed_versions() == [self.next], "after the upgrade: %s" % self.installed_versions())
        status, _ = p.run(["msiexec", "/i", winpath(self.msi(arch)), "/qn"], "downgrade", check_status=False)
        check(status != 0, "the older package installed over the newer one")
        check(self.installed_versions() == [self.next], "the refused downgrade changed what is installed")
        keys = p.snapshot()
        decoder = "HKEY_LOCAL_MACHINE\\" + registry.marker_key().rsplit("\\", 1)[0]
        check(reg_text(keys.keys[decoder]["Version"]) == self.next, "the upgrade did not write its keys")
        # Every shared value is still written: the package that went took its
        # own, the newer one wrote them again.
        added = keys.keys.get("HKEY_LOCAL_MACHINE\\" + registry.marker_key(), {})
        check(sorted(added) == sorted(s[0] for s in registry.SHARED), "after the upgrade the codec noted %s" % sorted(added))

    def case_uninstall(self, arch):
        p = self.prefix
        _, log = p.run(["msiexec", "/x", winpath(self.newer), "/qn"], "uninstall", trace=True)
        told_shell(log, "msiexec /x")
        for view in p.views:
            folder = os.path.join(p.drive, p.folders[view], "cdrreader")
            check(not os.path.exists(folder), "%s is left after msiexec /x" % folder)
        same(self.before, p.snapshot(), "msiexec /x", installer_keys=True)

    # The stand-in drawing program ----------------------------------------------

    STAND_IN_THUMBNAILS = "{5D0E4C6B-1F7A-4C1E-9A31-0B8E2C7D4F10}"
    STAND_IN_PROPERTIES = "{5D0E4C6B-1F7A-4C1E-9A31-0B8E2C7D4F11}"

    def stand_in(self):
        """A drawing program that owns .cdr: its ProgID as the extension's
        default value, its own content type, its thumbnail handler in the
        extension's and its ProgID's ShellEx keys, its property handler."""
        thumbs = self.STAND_IN_THUMBNAILS
        props = self.STAND_IN_PROPERTIES
        handler_key = registry.SYSTEM["ThumbnailHandlers"]
        lines = ["Windows Registry Editor Version 5.00", ""]

        def key(path, *values):
            lines.append("[HKEY_LOCAL_MACHINE\\%s]" % path)
            lines.extend(values)
            lines.append("")
        key(r"Software\Classes\.cdr", '@="StandIn.Drawing.1"', '"Content Type"="application/x-stand-in-drawing"')
        key(r"Software\Classes\.cdr\ShellEx\%s" % handler_key, '@="%s"' % thumbs)
        key(r"Software\Classes\StandIn.Drawing.1", '@="Stand-in drawing"')
        key(r"Software\Classes\StandIn.Drawing.1\shell\open\command", r'@="\"C:\\StandIn\\draw.exe\" \"%1\""')
        key(r"Software\Classes\StandIn.Drawing.1\ShellEx\%s" % handler_key, '@="%s"' % thumbs)
        for clsid, name in ((thumbs, "thumbnails"), (props, "properties")):
            key(r"Software\Classes\CLSID\%s" % clsid, '@="Stand-in drawing %s"' % name)
            key(r"Software\Classes\CLSID\%s\InprocServer32" % clsid, r'@="C:\\StandIn\\%s.dll"' % name,
                '"ThreadingModel"="Apartment"')
        key(registry.PROPERTY_HANDLERS + r"\.cdr", '@="%s"' % props)
        path = os.path.join(self.prefix.logs, "stand-in.reg")
        with open(path, "w", encoding="utf-16", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        for view in self.prefix.views:
            self.prefix.run(["reg", "import", winpath(path), "/reg:" + view], "stand-in-" + view)

    # What the codec leaves to the stand-in: the values that stand there.
    LEFT_TO_STAND_IN = ("ContentType", "PropertyHandler")

    def case_coexistence(self, arch):
        p = self.prefix
        # A drawing program installed after the codec writes its values over
        # the codec's: removing the codec leaves them, and all else of it.
        p.run(["msiexec", "/i", winpath(self.msi(arch)), "/qn"], "coexistence-before-program")
        self.stand_in()
        p.run(["msiexec", "/x", winpath(self.msi(arch)), "/qn"], "coexistence-before-program-uninstall")
        after_codec = p.snapshot()
        self.stand_in()
        with_program = p.snapshot()
        same(with_program, after_codec, "msiexec /x of the codec installed before the drawing program",
             installer_keys=True)
        program = {k: v for k, v in with_program.keys.items()
                   if "StandIn" in k or neutral(k).startswith(r"Software\Classes\.cdr") or
                   self.STAND_IN_THUMBNAILS in k or self.STAND_IN_PROPERTIES in k or
                   neutral(k) == registry.PROPERTY_HANDLERS + r"\.cdr"}
        check(len(program) >= 7, "the stand-in program was not registered: %s" % sorted(program))

        def untouched(snapshot, what):
            for key, values in program.items():
                for name, data in values.items():
                    check(snapshot.keys.get(key, {}).get(name) == data,
                          "%s changed the drawing program's %s %r" % (what, key, name))

        _, log = p.run(["msiexec", "/i", winpath(self.msi(arch)), "/qn"], "coexistence-install", trace=True)
        told_shell(log, "msiexec /i")
        installed = p.snapshot()
        only_codec_additions(with_program, installed, p.dlls(), "msiexec /i beside a drawing program",
                             skipped=self.LEFT_TO_STAND_IN, installer=True)
        untouched(installed, "msiexec /i")

        unregistered = self.unregister("coexistence")
        same(without_package(with_program), without_package(unregistered), "regsvr32 /u beside a drawing program")
        registered = self.register("coexistence")
        only_codec_additions(unregistered, registered, p.dlls(), "regsvr32 beside a drawing program",
                             skipped=self.LEFT_TO_STAND_IN)
        same(installed, registered, "regsvr32 beside a drawing program, against what the MSI wrote")
        untouched(registered, "regsvr32")
        same(unregistered, self.unregister("coexistence-again"), "regsvr32 /u beside a drawing program")

        _, log = p.run(["msiexec", "/x", winpath(self.msi(arch)), "/qn"], "coexistence-uninstall", trace=True)
        told_shell(log, "msiexec /x")
        same(with_program, p.snapshot(), "msiexec /x beside a drawing program", installer_keys=True)

    ORDER = ("install", "register", "decode", "properties", "streams", "memory", "tool", "upgrade", "uninstall",
             "coexistence")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--shared")
    parser.add_argument("--fixtures")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    leg = Leg(args)
    shutil.rmtree(leg.work, ignore_errors=True)
    os.makedirs(leg.work)

    def wanted(arch, name):
        return not args.cases or name in args.cases or "%s/%s" % (arch, name) in args.cases

    passed = failed = skipped = 0

    def run(label, case, *case_args):
        nonlocal passed, failed, skipped
        start = time.time()
        try:
            case(*case_args)
            passed += 1
            print("windows-apps: %s passed (%.1f s)" % (label, time.time() - start))
            return True
        except Skip as why:
            skipped += 1
            print("windows-apps: %s skipped: %s" % (label, why))
        except Exception:
            failed += 1
            print("windows-apps: %s FAILED:\n%s" % (label, traceback.format_exc()))
        finally:
            sys.stdout.flush()
        return False

    if wanted("", "package"):
        run("package", leg.case_package)
    leg.inputs = Inputs(args, leg.work)
    for arch in ARCHES:
        names = [n for n in Leg.ORDER if wanted(arch, n)]
        if not names:
            continue
        start = time.time()
        leg.prefix = Prefix(arch, os.path.join(leg.work, "prefix-" + arch))
        try:
            broken = False
            for name in Leg.ORDER:
                if name not in names and name not in ("install", "upgrade"):
                    continue
                label = "%s/%s" % (arch, name)
                if broken:
                    skipped += 1
                    print("windows-apps: %s skipped: an earlier case of %s failed" % (label, arch))
                    continue
                if not run(label, getattr(leg, "case_" + name), arch) and name in ("install", "upgrade"):
                    broken = True
        finally:
            leg.prefix.close()
        print("windows-apps: %s took %.0f s under wine" % (arch, time.time() - start))
    print("windows-apps: %d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

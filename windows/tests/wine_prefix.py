"""A fresh wine prefix of one architecture for the Windows applications'
tests: WINEARCH set, one wineserver kept between registry snapshots, every
program's output into a log file of its own.
"""
import os
import re
import subprocess

import wine_registry
from wine_registry import Failure


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")

class Prefix:
    def __init__(self, arch, folder):
        self.arch = arch
        self.folder = folder
        self.drive = os.path.join(folder, "drive_c")
        self.logs = folder + "-logs"
        os.makedirs(folder, exist_ok=True)
        os.makedirs(self.logs, exist_ok=True)
        self.env = dict(os.environ, WINEPREFIX=folder, WINEARCH=arch, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        # One wineserver for the prefix between snapshots, so that each wine
        # call need not start one and wait for it to end.
        self.start_server()
        self.count = 0
        self.run(["wineboot", "-i"], "wineboot")
        self.views = ("64", "32") if arch == "win64" else ("32",)
        # Windows' kind map has an entry for every extension it knows; wine's
        # is an empty key, which an installer removing the codec's entry
        # would remove with it.
        for view in self.views:
            self.run(["reg", "add", "HKLM\\" + wine_registry.registry.KIND_MAP, "/v", ".bmp", "/d", "picture", "/f",
                      "/reg:" + view], "kind-map-" + view)
        self.folders = {"64": "Program Files", "32": "Program Files (x86)"} if arch == "win64" else \
            {"32": "Program Files"}

    def run(self, args, label, trace=False, check_status=True):
        """Runs a wine program, its output into files; (status, log text)."""
        self.count += 1
        log = os.path.join(self.logs, "%03d-%s.log" % (self.count, re.sub(r"[^\w.-]", "_", label)))
        env = dict(self.env, WINEDEBUG="trace+shell") if trace else self.env
        with open(log, "wb") as out:
            status = subprocess.call(["wine"] + args, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        text = open(log, "rb").read().decode("utf-8", "replace")
        if check_status and status != 0:
            raise Failure("%s failed (exit %d): %s" % (label, status, text[-400:]))
        return status, text

    def start_server(self):
        self.server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop_server(self):
        subprocess.call(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.server.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()

    def snapshot(self):
        """The whole registry as wine keeps it on disk, both views of a
        64-bit prefix in one (the 32-bit one in Wow6432Node): wineserver
        writes it when it ends, so the prefix's processes end first (a
        `reg export` of it takes several seconds)."""
        self.stop_server()
        keys = {}
        for name, root in (("system.reg", "HKEY_LOCAL_MACHINE"), ("user.reg", "HKEY_CURRENT_USER")):
            with open(os.path.join(self.folder, name), "rb") as f:
                keys.update(wine_registry.parse_reg(f.read().decode("utf-8", "surrogateescape"), root))
        self.start_server()
        return wine_registry.Registry(keys)

    def dll(self, view):
        return "C:\\%s\\cdrreader\\cdrwic.dll" % self.folders[view].replace("/", "\\")

    def dlls(self):
        return [self.dll(v) for v in self.views]

    def close(self):
        self.stop_server()

#!/usr/bin/python3
"""gdk-pixbuf's own tests that take image files, over the shared fixtures and
the shared corpus, with the loader registered through the test's module
cache: pixbuf-fail, pixbuf-reftest, pixbuf-randomly-modified and
pixbuf-threads as Debian's gdk-pixbuf-tests package installs them (built
from gdk-pixbuf 2.42.10, unchanged), and pixbuf-lowmem, this folder's own
program (Debian does not ship one; see README.md).

    suites.py --build BUILD --lowmem PROGRAM [--shared DIR] [SUITE...]

The drawings are staged as the upstream tests expect their test-images
folder (G_TEST_SRCDIR):
  fail/               drawings the loader must refuse: fixtures the manifest
                      gives a failure or an early end, corpus drawings it
                      calls refused or without rows;
  reftests/           drawings with a picture made apart from the loader
                      (the fixtures' NAME.ppm, the corpus' references), as
                      NAME.cdr and NAME.cdr.ref.png;
  randomly-modified/  every drawing the loader takes, refused or not, and
                      valid drawings under the names pixbuf-threads loads
                      (valid.1.png ...), which gdk-pixbuf sniffs by content.
Only files that GIO types as drawings go in: the upstream tests pick the
loader by the type GIO guesses, and files of other kinds are other
loaders' business.

Prints one line a suite and "gdk-pixbuf suites: N passed, N failed, N
skipped"; exits 1 when a suite failed. Without Debian's test programs the
upstream suites skip, saying so, except in CI, where they fail.
"""
import argparse
import csv
import os
import shutil
import struct
import subprocess
import sys
import time
import zlib

# The project's one reader of the fixtures' pictures.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "fixtures"))
from cdr_drawings import read_ppm  # noqa: E402

INSTALLED_TESTS = "/usr/libexec/installed-tests/gdk-pixbuf"
# The names pixbuf-threads loads from test-images/randomly-modified, each
# when a loader of its kind is installed.
THREAD_NAMES = ["valid.1.jpeg", "valid.1.png", "valid.1.gif", "valid.1.bmp", "valid.2.jpeg", "valid.1.xpm",
                "valid.1.tga", "valid.1.tiff"]
SUITE_SECONDS = 600


def write_png(path, width, height, rgb):
    """An 8-bit RGB PNG of tight rows, top row first."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    stride = width * 3
    raw = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


class Drawing:
    def __init__(self, name, path, refused, reference=None):
        self.name = name            # file name in the staged folders
        self.path = path
        self.refused = refused      # the loader must refuse it
        self.reference = reference  # a PPM of its picture made apart from the loader, or None


def fixture_drawings(folder):
    """The shared fixtures, as their manifest says."""
    drawings = []
    with open(os.path.join(folder, "manifest.tsv"), newline="") as f:
        for row in csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE):
            status = row["status"].removeprefix("CDRP_")
            ppm = os.path.join(folder, row["name"] + ".ppm")
            refused = status != "OK"
            drawings.append(Drawing("fixture-" + row["name"] + ".cdr", os.path.join(folder, row["name"] + ".cdr"),
                                    refused, None if refused else ppm))
    return drawings


def corpus_drawings(shared):
    """The shared corpus, as its manifest says; drawings whose outcome it
    leaves to the library (safe, prefix) go to the suites that need none."""
    corpus = os.path.join(shared, "bmpsuite")
    drawings = []
    with open(os.path.join(corpus, "MANIFEST.tsv"), newline="") as f:
        for row in csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE):
            name = "corpus-" + row["file"].replace("/", "-")
            path = os.path.join(corpus, row["file"])
            expect = row["expect"]
            if expect == "rows":
                drawings.append(Drawing(name, path, False, os.path.join(corpus, row["reference"])))
            elif expect in ("refused", "no-rows"):
                drawings.append(Drawing(name, path, True))
            else:
                drawings.append(Drawing(name, path, None))
    return drawings


def loader_types(env):
    """The MIME types the cdr loader registers, as gdk-pixbuf lists them
    through the test's module cache."""
    script = ("import gi; gi.require_version('GdkPixbuf', '2.0'); from gi.repository import GdkPixbuf\n"
              "for f in GdkPixbuf.Pixbuf.get_formats():\n"
              "    if f.get_name() == 'cdr': print('\\n'.join(f.get_mime_types()))\n")
    out = subprocess.run([sys.executable, "-c", script], env=env, check=True, capture_output=True, text=True)
    types = out.stdout.split()
    if not types:
        raise SystemExit("gdk-pixbuf suites: the module cache " + env["GDK_PIXBUF_MODULE_FILE"] +
                         " has no cdr loader")
    return set(types)


def typed_as_drawing(path, types):
    """Whether GIO, from the name and the bytes as pixbuf-fail and
    pixbuf-reftest ask it, gives a type the cdr loader registers."""
    import gi
    from gi.repository import Gio
    with open(path, "rb") as f:
        data = f.read()
    content_type, _ = Gio.content_type_guess(os.path.basename(path), data)
    return Gio.content_type_get_mime_type(content_type) in types


def stage(stage_dir, drawings, types):
    if os.path.exists(stage_dir):
        shutil.rmtree(stage_dir)
    images = os.path.join(stage_dir, "test-images")
    folders = {k: os.path.join(images, k) for k in ("fail", "reftests", "randomly-modified")}
    for folder in folders.values():
        os.makedirs(folder)
    counts = {k: 0 for k in folders}
    taken, left_out = [], 0
    for d in drawings:
        if not os.path.getsize(d.path) or not typed_as_drawing(d.path, types):
            left_out += 1
            continue
        taken.append(d)
        shutil.copyfile(d.path, os.path.join(folders["randomly-modified"], d.name))
        counts["randomly-modified"] += 1
        if d.refused:
            shutil.copyfile(d.path, os.path.join(folders["fail"], d.name))
            counts["fail"] += 1
        elif d.reference is not None:
            target = os.path.join(folders["reftests"], d.name)
            shutil.copyfile(d.path, target)
            write_png(target + ".ref.png", *read_ppm(d.reference))
            counts["reftests"] += 1
    # The largest valid drawings, so that each takes several of the test's
    # 1 KiB writes.
    valid = sorted((d for d in taken if d.refused is False and d.reference is not None),
                   key=lambda d: os.path.getsize(d.path), reverse=True)
    for i, name in enumerate(THREAD_NAMES):
        shutil.copyfile(valid[i % len(valid)].path, os.path.join(folders["randomly-modified"], name))
    print("gdk-pixbuf suites: staged %d refused drawings, %d with references, %d in all (%d files GIO does not type "
          "as drawings left out)" % (counts["fail"], counts["reftests"], counts["randomly-modified"], left_out))
    return folders, taken


def run(name, argv, env, cwd, log_dir):
    """Runs one suite; its output goes to LOG_DIR/NAME.log and, on a failure,
    its last lines are shown."""
    log = os.path.join(log_dir, name + ".log")
    start = time.monotonic()
    with open(log, "w") as out:
        try:
            status = subprocess.run(argv, env=env, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                                    timeout=SUITE_SECONDS).returncode
        except subprocess.TimeoutExpired:
            status = "timeout"
    took = time.monotonic() - start
    with open(log, errors="replace") as f:
        lines = f.read().splitlines()
    summary = [line for line in lines if line.startswith("pixbuf-lowmem:") or line.startswith("ok ") or
               line.startswith("not ok")]
    oks = sum(1 for line in lines if line.startswith("ok "))
    not_oks = [line for line in lines if line.startswith("not ok")]
    if status == 0 and not not_oks:
        what = summary[-1] if name == "pixbuf-lowmem" and summary else "%d test cases passed" % oks
        print("gdk-pixbuf suites: %s passed (%.1fs): %s" % (name, took, what))
        return True
    print("gdk-pixbuf suites: %s FAILED (status %s, %.1fs); the end of %s:" % (name, status, took, log))
    for line in lines[-40:]:
        print("    " + line)
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--lowmem", required=True, help="this folder's pixbuf-lowmem, built")
    parser.add_argument("--shared", help="the shared corpus folder (holding bmpsuite/)")
    parser.add_argument("suites", nargs="*")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    fixtures = os.environ.get("CDR_FIXTURES")
    if not fixtures:
        raise SystemExit("gdk-pixbuf suites: CDR_FIXTURES names no fixtures folder")
    env = dict(os.environ)
    env["GDK_PIXBUF_MODULE_FILE"] = os.path.join(build, "gtk", "tests", "loaders.cache")
    os.environ["GDK_PIXBUF_MODULE_FILE"] = env["GDK_PIXBUF_MODULE_FILE"]

    drawings = fixture_drawings(fixtures)
    if args.shared and os.path.isdir(os.path.join(args.shared, "bmpsuite")):
        drawings += corpus_drawings(args.shared)
    else:
        print("gdk-pixbuf suites: no shared corpus: the fixtures alone")
    stage_dir = os.path.join(build, "gtk", "tests", "gdk-pixbuf-suites")
    folders, taken = stage(stage_dir, drawings, loader_types(env))
    log_dir = os.path.join(stage_dir, "logs")
    os.makedirs(log_dir)

    upstream_env = dict(env, G_TEST_SRCDIR=stage_dir, G_TEST_BUILDDIR=stage_dir)
    suites = {
        # Each refused drawing fed a byte at a time and whole: every load fails.
        "pixbuf-fail": [os.path.join(INSTALLED_TESTS, "pixbuf-fail"), "-k", folders["fail"]],
        # Each drawing fed a byte at a time: the picture its reference holds.
        "pixbuf-reftest": [os.path.join(INSTALLED_TESTS, "pixbuf-reftest"), "-k", folders["reftests"]],
        # Up to 100 bytes of each drawing changed in turn, each copy loaded.
        "pixbuf-randomly-modified": [os.path.join(INSTALLED_TESTS, "pixbuf-randomly-modified"), "-k"],
        # Valid drawings in 1 KiB writes from 20 threads at once, 100 rounds.
        "pixbuf-threads": [os.path.join(INSTALLED_TESTS, "pixbuf-threads"), "-k", "-m", "thorough"],
        # Every drawing under memory pressure, and each allocation failing.
        "pixbuf-lowmem": [os.path.abspath(args.lowmem), "--each-allocation"] + [
            os.path.join(folders["randomly-modified"], d.name) for d in taken],
    }
    chosen = args.suites or list(suites)
    passed = failed = skipped = 0
    for name in chosen:
        argv = suites[name]
        if not os.access(argv[0], os.X_OK):
            if name != "pixbuf-lowmem" and os.environ.get("CI") != "true":
                print("gdk-pixbuf suites: %s skipped: %s is not installed (Debian package gdk-pixbuf-tests)" %
                      (name, argv[0]))
                skipped += 1
                continue
            print("gdk-pixbuf suites: %s FAILED: %s is not there" % (name, argv[0]))
            failed += 1
            continue
        if run(name, argv, env if name == "pixbuf-lowmem" else upstream_env, stage_dir, log_dir):
            passed += 1
        else:
            failed += 1
    print("gdk-pixbuf suites: %d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The desktop's own programs on drawings: gdk-pixbuf-thumbnailer through the
loader, GNOME's thumbnail factory (with and without its sandbox), tumbler
through its D-Bus API (through the thumbnailer entry and through the
loader), Eye of GNOME under Xvfb, and the MIME fallback on a staged MIME
database that lacks a type for drawings.

Each case runs in a child process with private XDG folders, so that nothing
of the machine's own caches or settings is used or changed. A thumbnail
made by a service must equal, pixel for pixel, the one its route writes
for the same size: the thumbnailer entry's command (gdk-pixbuf-thumbnailer
through the loader, whose thumbnails of drawings larger than the size are
the tool's own), or the tool's for tumbler's pixbuf plug-in; drawings that
cannot be thumbnailed must leave no thumbnail.

    desktop_test.py --build BUILD --root ROOT [--shared DIR] [--screenshot PNG] [CASE...]

Prints one line a case and "desktop: N passed, N failed, N skipped"; exits
1 when a case failed.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

SKIP = 77
THUMBNAIL_SIDE = 128  # the "normal" thumbnail size
ENTRY = "cdrreader-gdk-pixbuf.thumbnailer"  # the loader's thumbnailer entry, the one for drawings


class Skip(Exception):
    pass


# Where the built pieces are, filled in from the command line.
class Build:
    def __init__(self, args):
        self.root = os.path.abspath(args.root)
        self.build = os.path.abspath(args.build)
        self.tool = os.path.join(self.build, "tools", "cdrpreview", "cdrpreview")
        self.entry = os.path.join(self.build, "gtk", ENTRY)
        self.loader_cache = os.path.join(self.build, "gtk", "tests", "loaders.cache")
        self.sample = os.path.join(self.root, "examples", "sample.cdr")
        self.shared = args.shared
        self.screenshot = args.screenshot


def canonical_type():
    """The MIME type GIO gives drawings: image/x-cdr, or what it is an alias of."""
    return Gio.content_type_get_mime_type(Gio.content_type_from_mime_type("image/x-cdr"))


def uri_of(path):
    return Gio.File.new_for_path(path).get_uri()


def cached_thumbnail(cache_home, path):
    name = hashlib.md5(uri_of(path).encode()).hexdigest() + ".png"
    return os.path.join(cache_home, "thumbnails", "normal", name)


def rgb_of(path_or_pixbuf):
    """Width, height and tight RGB rows of a picture file or pixbuf."""
    pixbuf = path_or_pixbuf
    if isinstance(pixbuf, str):
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(pixbuf)
    w, h, n, stride = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_n_channels(), pixbuf.get_rowstride()
    data = pixbuf.get_pixels()
    rows = bytearray()
    for y in range(h):
        row = data[y * stride:y * stride + w * n]
        if n == 3:
            rows += row
        else:
            for x in range(w):
                rows += row[x * n:x * n + 3]
    return w, h, bytes(rows)


def drawings(build, folder):
    """Good drawings (the sample, and the shared corpus's that must decode)
    and bad ones (cut short, refused, not a drawing), copied into folder."""
    good, bad = [], []

    def put(name, data, into):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        into.append(path)

    with open(build.sample, "rb") as f:
        sample = f.read()
    put("sample.cdr", sample, good)
    manifest = os.path.join(build.shared or "", "bmpsuite", "MANIFEST.tsv")
    if build.shared and os.path.exists(manifest):
        with open(manifest) as f:
            next(f)
            for line in f:
                fields = line.rstrip("\n").split("\t")
                if len(fields) >= 2 and fields[1] == "rows":
                    with open(os.path.join(build.shared, "bmpsuite", fields[0]), "rb") as d:
                        put(fields[0].replace("/", "-"), d.read(), good)
    put("cut.cdr", sample[:40000], bad)
    refused = bytearray(sample)
    refused[48:50] = (32).to_bytes(2, "little")  # 32 bits per pixel
    put("refused.cdr", bytes(refused), bad)
    put("notes.cdr", b"not a drawing\n" * 40, bad)
    return good, bad


def tool_thumbnails(build, good, folder):
    """What the tool itself writes for each good drawing at the thumbnail size."""
    want = {}
    for path in good:
        out = os.path.join(folder, os.path.basename(path) + ".png")
        subprocess.run([build.tool, "--size", str(THUMBNAIL_SIDE), path, out], check=True)
        want[path] = rgb_of(out)
    return want


def entry_thumbnails(build, good, folder):
    """What the entry's command, gdk-pixbuf-thumbnailer through the loader,
    writes for each good drawing at the thumbnail size: the tool's picture
    where the drawing is larger, enlarged by gdk-pixbuf where it is smaller
    (case_pixbuf_thumbnailer holds that)."""
    program = shutil.which("gdk-pixbuf-thumbnailer")
    if not program:
        raise Skip("no gdk-pixbuf-thumbnailer (Debian package libgdk-pixbuf2.0-bin)")
    env = dict(os.environ, GDK_PIXBUF_MODULE_FILE=build.loader_cache)
    want = {}
    for path in good:
        out = os.path.join(folder, os.path.basename(path) + ".png")
        subprocess.run([program, "-s", str(THUMBNAIL_SIDE), path, out], env=env, check=True)
        want[path] = rgb_of(out)
    return want


def private_env(home, path_dirs=(), **extra):
    """An environment with its own XDG folders under home."""
    env = dict(os.environ)
    for key in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"):
        folder = os.path.join(home, key.lower())
        os.makedirs(folder, mode=0o700, exist_ok=True)
        env[key] = folder
    env["HOME"] = home
    env["GSETTINGS_BACKEND"] = "memory"
    env.pop("SNAP_NAME", None)
    env.pop("GDK_PIXBUF_MODULE_FILE", None)
    env["PATH"] = os.pathsep.join(list(path_dirs) + [env.get("PATH", "/usr/bin:/bin")])
    env.update(extra)
    return env


def install_entry(build, env):
    folder = os.path.join(env["XDG_DATA_HOME"], "thumbnailers")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(build.entry, folder)


def run_child(build, case, env, work, wrapper=()):
    """Runs this script's child part for case; its failures are raised here."""
    cmd = list(wrapper) + [sys.executable, os.path.abspath(__file__), "--child", case, "--work", work,
                           "--build", build.build, "--root", build.root]
    done = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if done.returncode == SKIP:
        raise Skip(done.stdout.strip() or done.stderr.strip())
    if done.returncode != 0:
        raise AssertionError("%s child failed (%d):\n%s%s" % (case, done.returncode, done.stdout, done.stderr))
    return done.stdout


def expect_thumbnails(cache_home, good, bad, want, who):
    """Each good drawing's thumbnail in the cache equals want's; bad ones have none."""
    for path in good:
        thumb = cached_thumbnail(cache_home, path)
        assert os.path.exists(thumb), "%s made no thumbnail of %s" % (who, os.path.basename(path))
        got = rgb_of(thumb)
        assert got[:2] == want[path][:2], "%s: %s is %dx%d, not %dx%d" % (
            who, os.path.basename(path), got[0], got[1], want[path][0], want[path][1])
        assert got[2] == want[path][2], "%s: the thumbnail of %s has other pixels" % (who, os.path.basename(path))
    for path in bad:
        thumb = cached_thumbnail(cache_home, path)
        assert not os.path.exists(thumb), "%s made a thumbnail of %s" % (who, os.path.basename(path))


# The cases.

def case_entry(build, work):
    """The generated thumbnailer entry: gdk-pixbuf-thumbnailer where gdk-pixbuf
    has it, its arguments, both type names."""
    with open(build.entry) as f:
        lines = [line.strip() for line in f if line.strip()]
    assert lines[0] == "[Thumbnailer Entry]", lines
    keys = dict(line.split("=", 1) for line in lines[1:])
    prefix = subprocess.run(["pkg-config", "--variable=prefix", "gdk-pixbuf-2.0"], check=True, capture_output=True,
                            text=True).stdout.strip()
    program = os.path.join(prefix, "bin", "gdk-pixbuf-thumbnailer")
    assert keys["TryExec"] == program, keys
    assert keys["Exec"] == program + " -s %s %u %o", keys
    assert os.access(program, os.X_OK), "no %s (Debian package libgdk-pixbuf2.0-bin)" % program
    types = [t for t in keys["MimeType"].split(";") if t]
    want = ["image/x-cdr"] + ([canonical_type()] if canonical_type() != "image/x-cdr" else [])
    assert types == want, "MimeType lists %s, GIO gives %s" % (types, want)
    sniffed, _ = Gio.content_type_guess(None, open(build.sample, "rb").read(4096))
    assert Gio.content_type_get_mime_type(sniffed) in types, "the sample sniffs as a type the entry does not list"


def case_pixbuf_thumbnailer(build, work):
    """gdk-pixbuf-thumbnailer -s 128 through the loader, on good and bad
    drawings and the shared fixtures' hostile claims."""
    program = shutil.which("gdk-pixbuf-thumbnailer")
    if not program:
        raise Skip("no gdk-pixbuf-thumbnailer (Debian package libgdk-pixbuf2.0-bin)")
    env = private_env(work, GDK_PIXBUF_MODULE_FILE=build.loader_cache)
    good, bad = drawings(build, work)
    for path in good:
        out = path + ".thumb.png"
        subprocess.run([program, "-s", str(THUMBNAIL_SIDE), path, out], env=env, check=True)
        rgb_of(out)  # a picture gdk-pixbuf reads
    # Larger drawings come out as the tool's thumbnails, pixel for pixel:
    # the loader scales as the library does. gdk-pixbuf enlarges smaller
    # ones to the side asked for.
    os.makedirs(os.path.join(work, "want"))
    want = tool_thumbnails(build, good, os.path.join(work, "want"))
    larger = 0
    for path in good:
        got = rgb_of(path + ".thumb.png")
        if want[path][:2] == (THUMBNAIL_SIDE, got[1]) or want[path][:2] == (got[0], THUMBNAIL_SIDE):
            assert got == want[path], "the thumbnail of %s is not the tool's" % os.path.basename(path)
            larger += 1
        else:
            assert max(got[0], got[1]) == THUMBNAIL_SIDE, "%s: %dx%d" % (os.path.basename(path), got[0], got[1])
    assert larger > 0, "no drawing larger than the thumbnail"
    # With the shared fixtures, their hostile claims too: each must end (a
    # minute is far beyond what any takes) and leave no thumbnail.
    fixtures = os.environ.get("CDR_FIXTURES", "")
    if fixtures:
        bad += [os.path.join(fixtures, n) for n in sorted(os.listdir(fixtures))
                if n.startswith("hostile-") and n.endswith(".cdr")]
    for path in bad:
        out = os.path.join(work, os.path.basename(path) + ".thumb.png")
        done = subprocess.run([program, "-s", str(THUMBNAIL_SIDE), path, out], env=env, capture_output=True,
                              timeout=60)
        assert done.returncode != 0, "gdk-pixbuf-thumbnailer took %s" % path
        assert not os.path.exists(out) or os.path.getsize(out) == 0, "a thumbnail of %s" % path


def gnome_case(build, work, sandboxed):
    inputs = os.path.join(work, "inputs")
    os.makedirs(inputs)
    good, bad = drawings(build, inputs)
    os.makedirs(os.path.join(work, "want"))
    want = entry_thumbnails(build, good, os.path.join(work, "want"))
    if sandboxed:
        if not os.path.exists("/usr/share/thumbnailers/" + ENTRY) or not system_cache_lists_loader():
            raise Skip("the sandbox sees only /usr, and the loader and its entry are not installed there "
                       "(the leg installs the Debian package when it runs as root in CI)")
        if not shutil.which("bwrap"):
            raise Skip("no bwrap (Debian package bubblewrap)")
        env = private_env(os.path.join(work, "home"))
    else:
        # Under Snap the factory runs thumbnailers without bwrap, in its own
        # environment: gdk-pixbuf-thumbnailer finds the loader through the
        # test's module cache.
        env = private_env(os.path.join(work, "home"), SNAP_NAME="cdr-desktop-test",
                          GDK_PIXBUF_MODULE_FILE=build.loader_cache)
        install_entry(build, env)
    run_child(build, "gnome-factory", env, inputs)
    expect_thumbnails(env["XDG_CACHE_HOME"], good, bad, want, "GNOME's factory")
    left = sorted(os.listdir(inputs))
    assert left == sorted(os.path.basename(p) for p in good + bad), "beside the drawings: %s" % left
    assert os.listdir(env["TMPDIR"]) == [], "left in TMPDIR: %s" % os.listdir(env["TMPDIR"])


def case_gnome_unsandboxed(build, work):
    """GNOME's factory without its sandbox: the output has no extension."""
    gnome_case(build, work, False)


def system_cache_lists_loader():
    """Whether gdk-pixbuf's own module cache lists the loader."""
    cache = subprocess.run(["pkg-config", "--variable=gdk_pixbuf_cache_file", "gdk-pixbuf-2.0"], check=True,
                           capture_output=True, text=True).stdout.strip()
    return os.path.exists(cache) and 'libpixbufloader-cdr.so"' in open(cache).read()


def case_gnome_sandboxed(build, work):
    """GNOME's factory in its bwrap sandbox, with the loader's package installed under /usr."""
    gnome_case(build, work, True)


def tumbler_case(build, work, route):
    if not os.path.exists("/usr/share/dbus-1/services/org.xfce.Tumbler.Thumbnailer1.service"):
        raise Skip("no tumbler (Debian package tumbler)")
    if not shutil.which("dbus-run-session"):
        raise Skip("no dbus-run-session (Debian package dbus-daemon)")
    inputs = os.path.join(work, "inputs")
    os.makedirs(inputs)
    good, bad = drawings(build, inputs)
    os.makedirs(os.path.join(work, "want"))
    want = (entry_thumbnails if route == "entry" else tool_thumbnails)(build, good, os.path.join(work, "want"))
    home = os.path.join(work, "home")
    if route == "entry":
        # tumblerd runs the entry's command in its environment: the loader
        # through the test's module cache.
        env = private_env(home, GDK_PIXBUF_MODULE_FILE=build.loader_cache)
        install_entry(build, env)
        off = "PixbufThumbnailer"
    else:
        env = private_env(home, GDK_PIXBUF_MODULE_FILE=build.loader_cache)
        off = "DesktopThumbnailer"
    # Only the route under test: the other plug-in is switched off.
    os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "tumbler"))
    with open("/etc/xdg/tumbler/tumbler.rc") as f:
        settings = f.read()
    settings = settings.replace("[%s]\nDisabled=false" % off, "[%s]\nDisabled=true" % off)
    assert "[%s]\nDisabled=true" % off in settings, "tumbler.rc has no [%s] to switch off" % off
    with open(os.path.join(env["XDG_CONFIG_HOME"], "tumbler", "tumbler.rc"), "w") as f:
        f.write(settings)
    out = run_child(build, "tumbler", env, inputs, wrapper=["dbus-run-session", "--"])
    expect_thumbnails(env["XDG_CACHE_HOME"], good, bad, want, "tumbler (%s)" % route)
    for path in good:
        assert "ready %s\n" % uri_of(path) in out, "tumbler did not say %s is ready:\n%s" % (path, out)
    for path in bad:
        assert "error %s:" % uri_of(path) in out, "tumbler gave no error for %s:\n%s" % (path, out)


def case_tumbler_entry(build, work):
    """tumbler's desktop-thumbnailer plug-in running the entry's command (tumbler
    itself prefers its pixbuf plug-in, which the next case takes)."""
    tumbler_case(build, work, "entry")


def case_tumbler_loader(build, work):
    """tumbler's pixbuf plug-in through the loader."""
    tumbler_case(build, work, "loader")


def lacking_mime_database(share):
    """A MIME database under share/mime made of the system's definitions with
    every type for drawings taken out, as on a system that knows none."""
    import xml.etree.ElementTree as ET
    ns = "http://www.freedesktop.org/standards/shared-mime-info"
    ET.register_namespace("", ns)
    tree = ET.parse("/usr/share/mime/packages/freedesktop.org.xml")
    root = tree.getroot()
    for mime in list(root):
        globs = [g.get("pattern", "").lower() for g in mime.findall("{%s}glob" % ns)]
        aliases = [a.get("type") for a in mime.findall("{%s}alias" % ns)]
        if "*.cdr" in globs or "image/x-cdr" in aliases + [mime.get("type")]:
            root.remove(mime)
    packages = os.path.join(share, "mime", "packages")
    os.makedirs(packages)
    tree.write(os.path.join(packages, "freedesktop.org.xml"), encoding="UTF-8", xml_declaration=True)
    update_mime_database(share)


def update_mime_database(share):
    # Its note that share is not among the XDG folders is expected here.
    done = subprocess.run(["update-mime-database", os.path.join(share, "mime")], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr


def case_mime_fallback(build, work):
    """On a MIME database without a type for drawings, the build writes an
    entry naming image/x-cdr alone; with the project's definition installed
    into that database, GIO types drawings by name and content, and GNOME's
    factory makes their thumbnails through the entry."""
    for program, package in (("update-mime-database", "shared-mime-info"), ("cmake", "cmake")):
        if not shutil.which(program):
            raise Skip("no %s (Debian package %s)" % (program, package))
    share = os.path.join(work, "share")
    lacking_mime_database(share)
    inputs = os.path.join(work, "inputs")
    os.makedirs(inputs)
    with open(build.sample, "rb") as f:
        sample = f.read()
    for name in ("sample.cdr", "drawing"):
        with open(os.path.join(inputs, name), "wb") as f:
            f.write(sample)
    good = [os.path.join(inputs, n) for n in ("sample.cdr", "drawing")]
    env = private_env(os.path.join(work, "home"), SNAP_NAME="cdr-desktop-test", XDG_DATA_DIRS=share,
                      GSETTINGS_SCHEMA_DIR="/usr/share/glib-2.0/schemas", GDK_PIXBUF_MODULE_FILE=build.loader_cache)
    before = run_child(build, "mime-types", env, inputs)
    assert "image/x-cdr" not in before and canonical_type() not in before, \
        "the staged database still types drawings:\n" + before

    # The build on that database: the fallback, and an entry naming it.
    configured = os.path.join(work, "build")
    done = subprocess.run(["cmake", "-S", build.root, "-B", configured, "-DCDR_BUILD_TESTS=OFF",
                           "-DCDR_MIME_DIR=" + os.path.join(share, "mime")], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "knows no type for *.cdr" in done.stdout, "the build did not take the fallback:\n" + done.stdout
    with open(os.path.join(configured, "gtk", ENTRY)) as f:
        assert "MimeType=image/x-cdr;\n" in f.read().splitlines(True), "the entry does not name image/x-cdr alone"

    shutil.copy(os.path.join(build.root, "cmake", "cdrreader-mime.xml"),
                os.path.join(share, "mime", "packages", "cdrreader.xml"))
    update_mime_database(share)
    after = run_child(build, "mime-types", env, inputs)
    assert after.split() == ["drawing", "image/x-cdr", "sample.cdr", "image/x-cdr"], \
        "with the definition installed GIO gives:\n" + after

    os.makedirs(os.path.join(env["XDG_DATA_HOME"], "thumbnailers"))
    shutil.copy(os.path.join(configured, "gtk", ENTRY),
                os.path.join(env["XDG_DATA_HOME"], "thumbnailers"))
    os.makedirs(os.path.join(work, "want"))
    want = entry_thumbnails(build, good, os.path.join(work, "want"))
    run_child(build, "gnome-factory", env, inputs)
    expect_thumbnails(env["XDG_CACHE_HOME"], good, [], want, "GNOME's factory on the staged database")


def sample_colours(build, work):
    """The sample's five commonest colours and how many pixels have each."""
    out = os.path.join(work, "sample.ppm")
    subprocess.run([build.tool, "-q", "-o", out, build.sample], check=True)
    w, h, rgb = rgb_of(out)
    counts = {}
    for i in range(0, len(rgb), 3):
        counts[rgb[i:i + 3]] = counts.get(rgb[i:i + 3], 0) + 1
    return sorted(counts.items(), key=lambda kv: -kv[1])[:5]


def missing_colours(shot, wanted):
    """The sample's colours of which the screenshot has under half as many
    pixels as the sample, in words."""
    seen = {}
    rgb = rgb_of(shot)[2]
    for i in range(0, len(rgb), 3):
        seen[rgb[i:i + 3]] = seen.get(rgb[i:i + 3], 0) + 1
    missing = []
    for item in wanted.split(","):
        colour, count = bytes.fromhex(item.split(":")[0]), int(item.split(":")[1])
        if seen.get(colour, 0) < count // 2:
            missing.append("%d pixels of #%s, the sample %d" % (seen.get(colour, 0), colour.hex(), count))
    return missing


def case_eog(build, work):
    """Eye of GNOME under Xvfb shows the sample, in its own colours."""
    for program, package in (("Xvfb", "xvfb"), ("eog", "eog"), ("import", "imagemagick"),
                             ("xwininfo", "x11-utils"), ("dbus-run-session", "dbus-daemon")):
        if not shutil.which(program):
            raise Skip("no %s (Debian package %s)" % (program, package))
    env = private_env(os.path.join(work, "home"), GDK_PIXBUF_MODULE_FILE=build.loader_cache,
                      GSETTINGS_BACKEND="keyfile")
    # The viewer's window alone: no properties sidebar, no gallery.
    settings = os.path.join(env["XDG_CONFIG_HOME"], "glib-2.0", "settings")
    os.makedirs(settings)
    with open(os.path.join(settings, "keyfile"), "w") as f:
        f.write("[org/gnome/eog/ui]\nsidebar=false\nimage-gallery=false\nstatusbar=true\n")
    shot = os.path.join(work, "eog.png")
    env["CDR_SCREENSHOT"] = shot
    env["CDR_SAMPLE"] = build.sample
    env["CDR_COLOURS"] = ",".join("%s:%d" % (c.hex(), n) for c, n in sample_colours(build, work))
    run_child(build, "eog", env, work, wrapper=["dbus-run-session", "--"])
    missing = missing_colours(shot, env["CDR_COLOURS"])
    assert not missing, "the screenshot lacks the sample's colours: " + "; ".join(missing)
    if build.screenshot:
        # The window without the empty screen around it, where ImageMagick can.
        if not shutil.which("convert") or subprocess.run(
                ["convert", shot, "-trim", "+repage", build.screenshot]).returncode != 0:
            shutil.copy(shot, build.screenshot)


CASES = [
    ("entry", case_entry),
    ("pixbuf-thumbnailer", case_pixbuf_thumbnailer),
    ("gnome-unsandboxed", case_gnome_unsandboxed),
    ("gnome-sandboxed", case_gnome_sandboxed),
    ("tumbler-entry", case_tumbler_entry),
    ("tumbler-loader", case_tumbler_loader),
    ("eog", case_eog),
    ("mime-fallback", case_mime_fallback),
]


# The child parts, run in their own environment.

def child_gnome_factory(build, inputs):
    gi.require_version("GnomeDesktop", "3.0")
    from gi.repository import GnomeDesktop
    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
    for name in sorted(os.listdir(inputs)):
        path = os.path.join(inputs, name)
        uri = uri_of(path)
        info = Gio.File.new_for_path(path).query_info("standard::content-type,time::modified", 0, None)
        mime = Gio.content_type_get_mime_type(info.get_content_type())
        mtime = info.get_attribute_uint64("time::modified")
        if not factory.can_thumbnail(uri, mime, mtime):
            print("%s: the factory cannot thumbnail %s" % (name, mime))
            sys.exit(1)
        try:
            pixbuf = factory.generate_thumbnail(uri, mime)
        except GLib.Error as e:
            print("%s: no thumbnail: %s" % (name, e.message))
            continue
        if pixbuf is None:
            print("%s: no thumbnail" % name)
            continue
        factory.save_thumbnail(pixbuf, uri, mtime)
        print("%s: thumbnail %dx%d" % (name, pixbuf.get_width(), pixbuf.get_height()))


def child_mime_types(build, inputs):
    """Each file's name and the MIME type GIO gives it, from its name and content."""
    for name in sorted(os.listdir(inputs)):
        info = Gio.File.new_for_path(os.path.join(inputs, name)).query_info("standard::content-type", 0, None)
        print(name, Gio.content_type_get_mime_type(info.get_content_type()))


def child_tumbler(build, inputs):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    loop = GLib.MainLoop()
    state = {"handle": None, "finished": False, "early": []}

    def on_signal(_conn, _sender, _path, _iface, signal, params):
        args = params.unpack()
        if state["handle"] is None:
            state["early"].append((signal, args))
            return
        handle_signal(signal, args)

    def handle_signal(signal, args):
        if args[0] != state["handle"]:
            return
        if signal == "Ready":
            for uri in args[1]:
                print("ready %s" % uri)
        elif signal == "Error":
            for uri in args[1]:
                print("error %s: %s" % (uri, args[3]))
        elif signal == "Finished":
            state["finished"] = True
            loop.quit()

    bus.signal_subscribe("org.freedesktop.thumbnails.Thumbnailer1", "org.freedesktop.thumbnails.Thumbnailer1",
                         None, "/org/freedesktop/thumbnails/Thumbnailer1", None, Gio.DBusSignalFlags.NONE,
                         on_signal)
    paths = [os.path.join(inputs, n) for n in sorted(os.listdir(inputs))]
    uris = [uri_of(p) for p in paths]
    mimes = [Gio.content_type_get_mime_type(Gio.File.new_for_path(p).query_info(
        "standard::content-type", 0, None).get_content_type()) for p in paths]
    # D-Bus activation starts tumblerd.
    reply = bus.call_sync("org.freedesktop.thumbnails.Thumbnailer1", "/org/freedesktop/thumbnails/Thumbnailer1",
                          "org.freedesktop.thumbnails.Thumbnailer1", "Queue",
                          GLib.Variant("(asasssu)", (uris, mimes, "normal", "default", 0)),
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, -1, None)
    state["handle"] = reply.unpack()[0]
    for signal, args in state["early"]:
        handle_signal(signal, args)
    if not state["finished"]:
        loop.run()


def child_eog(build, work):
    env = dict(os.environ)
    # Xvfb writes the display number it took to the descriptor it is given.
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        display = f.readline().strip()
    if not display:
        xvfb.wait()
        print("Xvfb could not start a display server here")
        sys.exit(SKIP)
    env["DISPLAY"] = ":" + display
    eog = subprocess.Popen(["eog", "--new-instance", env["CDR_SAMPLE"]], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        title = os.path.basename(env["CDR_SAMPLE"])
        # Wait for the window, then for the picture in it: a bounded number
        # of looks, so that a viewer that never shows it ends the case.
        for _ in range(600):
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
            if title in tree or eog.poll() is not None:
                break
            time.sleep(0.1)
        if eog.poll() is not None:
            print("eog ended: %s" % eog.stderr.read())
            sys.exit(1)
        assert title in tree, "eog showed no window titled %s" % title
        for _ in range(100):
            subprocess.run(["import", "-window", "root", env["CDR_SCREENSHOT"]], env=env, check=True)
            if not missing_colours(env["CDR_SCREENSHOT"], env["CDR_COLOURS"]):
                break
            time.sleep(0.2)
    finally:
        eog.terminate()
        eog.wait()
        xvfb.terminate()
        xvfb.wait()


CHILDREN = {"gnome-factory": child_gnome_factory, "tumbler": child_tumbler, "eog": child_eog,
            "mime-types": child_mime_types}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--shared")
    parser.add_argument("--screenshot")
    parser.add_argument("--child")
    parser.add_argument("--work")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    build = Build(args)
    if args.child:
        CHILDREN[args.child](build, args.work)
        return 0

    chosen = [c for c in CASES if not args.cases or c[0] in args.cases]
    passed = failed = skipped = 0
    for name, case in chosen:
        work = tempfile.mkdtemp(prefix="cdr-desktop-%s-" % name)
        try:
            case(build, work)
            passed += 1
            print("desktop: %s passed" % name)
        except Skip as why:
            skipped += 1
            print("desktop: %s skipped: %s" % (name, why))
        except Exception:
            failed += 1
            print("desktop: %s FAILED:\n%s" % (name, traceback.format_exc()))
        finally:
            shutil.rmtree(work, ignore_errors=True)
        sys.stdout.flush()
    print("desktop: %d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

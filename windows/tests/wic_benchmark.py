#!/usr/bin/python3
"""The codec beside wine's own BMP decoder on the same pixels, under wine:
an 8000 x 6000 8-bit and a 4000 x 3000 24-bit preview, each as a drawing
and as a BMP file, decoded whole through WIC (CreateDecoderFromFilename to
the last pixel of CopyPixels, in the probe's process) in the frame's own
form and converted by WIC to 32bppBGRA. Each run is a process of its own
(wic_probe.exe's "bench" job: its time, and its peak memory over the
process before the decoder); five runs each, interleaved, medians, ratios
codec / BMP. Needs the builds of scripts/build-windows.sh (the MSIs and
the probes).

    windows/tests/wic_benchmark.py [--runs N] [ARCH...]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from wine_prefix import Prefix, winpath  # noqa: E402

PICTURES = (("8000 x 6000, 8 bits", 8000, 6000, 8), ("4000 x 3000, 24 bits", 4000, 3000, 24))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("arches", nargs="*", default=list(("win32", "win64")))
    args = parser.parse_args()
    root = os.path.abspath(os.path.join(HERE, "..", ".."))
    out = os.path.join(root, "build", "windows")
    version = open(os.path.join(root, "VERSION")).read().strip()
    work = tempfile.mkdtemp(prefix="cdr-wic-benchmark-")
    files = {}
    for label, width, height, bits in PICTURES:
        folder = os.path.join(work, "%dx%d-%d" % (width, height, bits))
        subprocess.check_call([sys.executable, os.path.join(HERE, "make_drawings.py"), folder, "--large",
                               str(width), str(height), str(bits)])
        files[label] = folder
    print("%-8s %-22s %-7s %16s %16s %13s %13s %7s %7s" % ("arch", "picture", "form", "codec ms", "BMP ms",
                                                           "codec MiB", "BMP MiB", "time", "memory"))
    try:
        for arch in args.arches:
            prefix = Prefix(arch, os.path.join(work, "prefix-" + arch))
            try:
                prefix.run(["msiexec", "/i", winpath(os.path.join(out, "cdrreader-%s-%s.msi" % (version, arch))),
                            "/qn"], "install")
                probe = os.path.join(out, "%s-cmake" % arch, "windows", "tests", "wic_probe.exe")
                for label, *_ in PICTURES:
                    for form in ("native", "bgra"):
                        times = {"cdr": [], "bmp": []}
                        peaks = {"cdr": [], "bmp": []}
                        for _ in range(args.runs):
                            for kind in ("cdr", "bmp"):
                                jobs = os.path.join(work, "jobs.txt")
                                with open(jobs, "w", newline="\n") as f:
                                    f.write("bench\t%s\t%s\n" % (winpath(os.path.join(files[label],
                                                                                              "large." + kind)), form))
                                _, text = prefix.run([probe, winpath(jobs)], "bench")
                                fields = text.strip().split("\t")[-1].split()
                                if fields[:2] != ["bench", "ms"]:
                                    raise SystemExit("%s %s %s: %s" % (arch, label, kind, text.strip()))
                                times[kind].append(float(fields[2]))
                                peaks[kind].append(int(fields[4]) / (1 << 20))
                        t = {k: statistics.median(v) for k, v in times.items()}
                        m = {k: statistics.median(v) for k, v in peaks.items()}
                        print("%-8s %-22s %-7s %16.0f %16.0f %13.1f %13.1f %6.2fx %6.2fx" % (
                            arch, label, form, t["cdr"], t["bmp"], m["cdr"], m["bmp"], t["cdr"] / t["bmp"],
                            m["cdr"] / m["bmp"]))
                        sys.stdout.flush()
            finally:
                prefix.close()
    finally:
        subprocess.call(["rm", "-rf", work])
    return 0


if __name__ == "__main__":
    sys.exit(main())

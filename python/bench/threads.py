#!/usr/bin/env python3
"""Decoding eight large previews with one thread and with four, in one run.

    threads.py [--size 4000] [--count 8] [--threads 4] [--repeat 5] [--source bytes|path|file]

Makes COUNT drawings of SIZE x SIZE 24-bit pixels in memory, decodes them all
with one thread and then with THREADS threads (best of REPEAT rounds each),
checks that both give the same pictures, and prints the wall time, the
processor time and how many processors were busy (processor time / wall
time) for each, and the ratio of the two wall times. --source says what the
previews are opened from: the bytes in memory, files in a temporary folder,
or file objects over those files (read through their read method, which
takes the GIL for each read).
"""
from __future__ import annotations

import argparse
import os
import resource
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import cdrreader

# The project's one writer of drawings.
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "fixtures"))
import cdr_drawings  # noqa: E402


def decode(source) -> bytes:
    if isinstance(source, tuple):  # a file object, opened afresh for each decoding
        with open(source[0], "rb") as f, cdrreader.open(f) as preview:
            return preview.tobytes()
    with cdrreader.open(source) as preview:
        return preview.tobytes()


def processor_seconds() -> float:
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def timed(run, repeat):
    """Best wall time of repeat rounds, with that round's processor time,
    and the pictures of the last round."""
    best = None
    for _ in range(repeat):
        results = None  # the previous round's pictures go before the next is timed
        wall, cpu = time.perf_counter(), processor_seconds()
        results = run()
        wall, cpu = time.perf_counter() - wall, processor_seconds() - cpu
        if best is None or wall < best[0]:
            best = (wall, cpu)
    return best + (results,)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size", type=int, default=4000)
    parser.add_argument("--count", type=int, default=8)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--source", choices=["bytes", "path", "file"], default="bytes")
    args = parser.parse_args(argv)

    pictures = [cdr_drawings.gradient_rgb24(args.size, args.size, k) for k in range(args.count)]
    megabytes = sum(len(d) for d in pictures) / 1e6
    print(f"{args.count} previews of {args.size} x {args.size} pixels, 24 bits ({megabytes:.0f} MB) "
          f"from {args.source}, {os.cpu_count()} processors, cdrreader {cdrreader.__version__}")
    with tempfile.TemporaryDirectory() as folder:
        sources: list = pictures
        if args.source != "bytes":
            paths: list = [os.path.join(folder, f"{k}.cdr") for k in range(args.count)]
            for path, data in zip(paths, pictures):
                with open(path, "wb") as f:
                    f.write(data)
            sources = paths if args.source == "path" else [(path,) for path in paths]
        return compare(sources, args)


def compare(drawings, args) -> int:
    one = timed(lambda: [decode(d) for d in drawings], args.repeat)
    with ThreadPoolExecutor(args.threads) as pool:
        many = timed(lambda: list(pool.map(decode, drawings)), args.repeat)
    if one[2] != many[2]:
        print("threads gave different pictures", file=sys.stderr)
        return 1
    for name, (wall, cpu, _) in (("1 thread", one), (f"{args.threads} threads", many)):
        print(f"{name:>10}: {wall:7.3f} s wall, {cpu:7.3f} s processor, {cpu / wall:4.2f} processors busy")
    print(f"{args.threads} threads decode {one[0] / many[0]:.2f} times as fast as 1 thread")
    return 0


if __name__ == "__main__":
    sys.exit(main())

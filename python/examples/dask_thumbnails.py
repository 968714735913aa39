#!/usr/bin/env python3
"""Thumbnails of every drawing in a folder tree, made by a Dask cluster.

    dask_thumbnails.py SOURCE OUTPUT [--size 256] [--workers 4] [--scheduler ADDRESS]

Each ``*.cdr`` below SOURCE becomes ``OUTPUT/<same folders>/<name>.png``, its
longer side at most ``--size`` pixels. The paths go into a Dask bag; each
worker opens its drawings with cdrreader, scales them with Pillow and writes
the PNG to a temporary file that is renamed into place, so a failure leaves
no half-written picture. Failures are collected with their reasons, printed
one a line (``path: reason``) and written to ``OUTPUT/failures.tsv``; the exit
status is 1 when any file failed.

Without ``--scheduler`` a local cluster of ``--workers`` processes is started.
With ``--scheduler tcp://host:8786`` the same code runs on an existing
cluster; then every worker needs cdrreader and Pillow installed and must see
SOURCE and OUTPUT at the same paths (a shared file system). Run as a script,
its functions travel to the workers with the tasks; imported as a module,
the workers must be able to import it too (``client.upload_file``).
"""
from __future__ import annotations

import argparse
import os
import sys
import tempfile
from pathlib import Path
from typing import Iterable, List, Optional, Tuple

import dask.bag as db
from distributed import Client, LocalCluster

# (path relative to SOURCE, reason or None)
Outcome = Tuple[str, Optional[str]]


def find_drawings(source: Path) -> List[str]:
    """Every *.cdr below source (any letter case), relative, sorted."""
    found = []
    for folder, _, names in os.walk(source):
        for name in names:
            if name.lower().endswith(".cdr"):
                found.append(os.path.relpath(os.path.join(folder, name), source))
    return sorted(found)


def thumbnail_one(relative: str, source: str, output: str, size: int) -> Outcome:
    """Writes one thumbnail; returns the path and None, or the reason it failed."""
    import cdrreader
    from PIL import Image

    target = Path(output, relative).with_suffix(".png")
    try:
        with cdrreader.open(os.path.join(source, relative)) as preview:
            # RGB, so that scaling averages colours; Pillow scales palette
            # pictures by picking pixels.
            image = preview.to_image().convert("RGB")
        image.thumbnail((size, size), Image.Resampling.LANCZOS)
        target.parent.mkdir(parents=True, exist_ok=True)
        fd, temporary = tempfile.mkstemp(prefix=".", suffix=".png.part", dir=target.parent)
        try:
            with os.fdopen(fd, "wb") as out:
                image.save(out, "PNG")
            os.replace(temporary, target)
        except BaseException:
            os.unlink(temporary)
            raise
    except (cdrreader.PreviewError, OSError, MemoryError, Image.DecompressionBombError) as error:
        return relative, str(error) or type(error).__name__
    return relative, None


def thumbnail_tree(client: Client, source: Path, output: Path, size: int = 256,
                   partitions: Optional[int] = None) -> List[Outcome]:
    """Thumbnails of every drawing below source, computed on client's
    cluster; the outcome of each file, in path order."""
    paths = find_drawings(source)
    if not paths:
        return []
    if partitions is None:
        partitions = min(len(paths), 4 * max(1, len(client.scheduler_info()["workers"])))
    bag = db.from_sequence(paths, npartitions=partitions)
    outcomes = bag.map(thumbnail_one, str(source), str(output), size)
    return sorted(client.compute(outcomes).result())


def report(outcomes: Iterable[Outcome], output: Path) -> int:
    """Prints and writes the failures; returns how many there were."""
    failures = [(path, reason) for path, reason in outcomes if reason is not None]
    lines = [f"{path}\t{reason}\n" for path, reason in failures]
    output.mkdir(parents=True, exist_ok=True)
    (output / "failures.tsv").write_text("".join(lines))
    for path, reason in failures:
        print(f"{path}: {reason}", file=sys.stderr)
    return len(failures)


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("source", type=Path, help="folder tree of drawings")
    parser.add_argument("output", type=Path, help="folder tree for the thumbnails")
    parser.add_argument("--size", type=int, default=256, help="longest side in pixels (256)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the local cluster")
    parser.add_argument("--scheduler", help="address of a running scheduler, instead of a local cluster")
    args = parser.parse_args(argv)
    if args.size < 1:
        parser.error("--size must be at least 1")
    if not args.source.is_dir():
        parser.error(f"{args.source} is not a folder")
    source, output = args.source.resolve(), args.output.resolve()

    if args.scheduler:
        with Client(args.scheduler) as client:
            outcomes = thumbnail_tree(client, source, output, args.size)
    else:
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                          dashboard_address=":0") as cluster, Client(cluster) as client:
            outcomes = thumbnail_tree(client, source, output, args.size)
    failed = report(outcomes, output)
    print(f"{len(outcomes) - failed} thumbnails written, {failed} failed", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

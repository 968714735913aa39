"""Shared fixtures: the drawings made in memory, the project's shared test
drawings (CDR_FIXTURES) and the shared corpus."""
from __future__ import annotations

import csv
import os
import sys
from pathlib import Path
from typing import Dict, List, Optional

import pytest

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(ROOT / "tests" / "fixtures"))

import cdrreader  # noqa: E402

if not hasattr(cdrreader, "Preview"):
    raise ImportError(f"cdrreader imported from {cdrreader.__file__} has no extension: install the package "
                      "and run pytest from outside python/ (or with python -P)")

import cdr_drawings as drawings  # noqa: E402


def as_rgb(preview, raw: bytes) -> bytes:
    """tobytes() turned into RGB by hand, through the palette, as a check on
    the raw layout that does not go through Pillow."""
    if preview.mode == "RGB":
        return raw
    palette = preview.palette
    if preview.mode == "P":
        indices = raw
    else:
        per_row = (preview.width + 7) // 8
        indices = [raw[y * per_row + x // 8] >> (7 - x % 8) & 1
                   for y in range(preview.height) for x in range(preview.width)]
    return b"".join(bytes(palette[i]) for i in indices)


def corpus_dir() -> Path:
    """The shared BMP Suite corpus: CDR_SHARED_DIR, else ../shared beside the repository."""
    base = Path(os.environ.get("CDR_SHARED_DIR") or ROOT.parent / "shared")
    return base / "bmpsuite"


def corpus_rows():
    """(file, expect, reference) of the corpus manifest; empty without the corpus."""
    manifest = corpus_dir() / "MANIFEST.tsv"
    if not manifest.is_file():
        return []
    with manifest.open(newline="") as f:
        return [(r["file"], r["expect"], r["reference"]) for r in csv.DictReader(f, delimiter="\t")]


def fixtures_dir() -> Optional[Path]:
    """The folder of the project's shared test drawings (NAME.cdr, NAME.ppm,
    manifest.tsv) that the build's cdr_fixtures writes: CDR_FIXTURES."""
    folder = os.environ.get("CDR_FIXTURES")
    return Path(folder) if folder else None


def fixture_rows() -> List[Dict[str, str]]:
    """The manifest's rows (name, status, width, height, top_down,
    rows_arrived, message); empty without CDR_FIXTURES."""
    folder = fixtures_dir()
    if folder is None:
        return []
    with (folder / "manifest.tsv").open(newline="") as f:
        return list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))


FIXTURES_REASON = "CDR_FIXTURES is not set (the folder cdr_fixtures writes; scripts/legs/76-python.sh sets it)"


@pytest.fixture(scope="session")
def forms():
    return drawings.every_form()


@pytest.fixture
def sample_path() -> Path:
    return ROOT / "examples" / "sample.cdr"

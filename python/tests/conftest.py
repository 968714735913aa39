"""Shared fixtures: the drawings made in memory and the shared corpus."""
from __future__ import annotations

import csv
import os
import sys
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE))

import cdrreader  # noqa: E402

if not hasattr(cdrreader, "Preview"):
    raise ImportError(f"cdrreader imported from {cdrreader.__file__} has no extension: install the package "
                      "and run pytest from outside python/ (or with python -P)")

import drawings  # noqa: E402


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


@pytest.fixture(scope="session")
def forms():
    return drawings.every_form()


@pytest.fixture
def sample_path() -> Path:
    return ROOT / "examples" / "sample.cdr"

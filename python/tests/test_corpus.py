"""The shared BMP Suite corpus, wrapped as drawings, through the package and
the Pillow plugin. Skipped without the corpus."""
from __future__ import annotations

import pytest
from PIL import Image

import cdrreader
import cdrreader.pillow  # noqa: F401 - registers the format
import cdr_drawings as drawings
from conftest import as_rgb, corpus_dir, corpus_rows

ROWS = corpus_rows()
pytestmark = pytest.mark.skipif(not ROWS, reason=f"no shared corpus at {corpus_dir()}")


def entries(*expects):
    chosen = [row for row in ROWS if row[1] in expects]
    return pytest.mark.parametrize("name,expect,reference", chosen, ids=[row[0] for row in chosen])


@entries("rows")
def test_pictures_equal_their_references(name, expect, reference):
    path = corpus_dir() / name
    width, height, expected = drawings.read_ppm(corpus_dir() / reference)
    for source in (path, path.read_bytes()):
        with cdrreader.open(source) as preview:
            assert preview.size == (width, height)
            assert as_rgb(preview, preview.tobytes()) == expected
            assert preview.to_image().convert("RGB").tobytes() == expected
    with Image.open(path) as image:
        assert image.format == "CDR"
        assert image.convert("RGB").tobytes() == expected


@entries("prefix")
def test_rows_before_an_early_end_code_equal_the_reference(name, expect, reference):
    width, height, expected = drawings.read_ppm(corpus_dir() / reference)
    preview = cdrreader.open(corpus_dir() / name)
    got = as_rgb(preview, preview.tobytes())  # the end code is no failure
    row = 3 * width
    blank = bytes(preview.palette[0]) * width
    # From the bottom up: rows equal to the reference, then blank rows only.
    rows = [got[y * row:(y + 1) * row] for y in reversed(range(height))]
    refs = [expected[y * row:(y + 1) * row] for y in reversed(range(height))]
    matching = next((k for k, (a, b) in enumerate(zip(rows, refs)) if a != b), height)
    assert matching > 0
    assert all(r == blank for r in rows[matching:])


@entries("refused")
def test_refused_drawings_raise_with_a_reason(name, expect, reference):
    path = corpus_dir() / name
    with pytest.raises(cdrreader.PreviewError) as raised:
        cdrreader.open(path)
    assert str(raised.value)
    with pytest.raises(OSError) as raised:
        Image.open(path)
    assert type(raised.value) is OSError and str(raised.value)


@entries("no-rows")
def test_drawings_without_rows_open_and_say_why_they_give_none(name, expect, reference):
    preview = cdrreader.open(corpus_dir() / name)
    with pytest.raises(cdrreader.PreviewError, match="no pixels|top row first"):
        preview.tobytes(partial=True)


@entries("safe", "no-rows", "refused", "prefix", "rows")
def test_every_corpus_drawing_is_safe_through_every_path(name, expect, reference):
    data = (corpus_dir() / name).read_bytes()
    try:
        preview = cdrreader.open(data)
    except cdrreader.PreviewError:
        return
    try:
        assert isinstance(preview.tobytes(partial=True), bytes)
    except cdrreader.PreviewError:
        pass
    try:
        with Image.open(corpus_dir() / name) as image:
            image.load()
    except OSError as error:
        assert str(error)

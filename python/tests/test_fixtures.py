"""The project's shared test drawings (CDR_FIXTURES, written by the build's
cdr_fixtures): every one through a path, bytes, a binary file and a stream
that cannot seek gives the manifest's status, reason, description and
picture, and Pillow agrees. Skipped without CDR_FIXTURES."""
from __future__ import annotations

import io
import re
import subprocess
import sys
import warnings
from pathlib import Path

import pytest
from PIL import Image, ImageFile, UnidentifiedImageError

import cdrreader
import cdrreader.pillow  # noqa: F401 - registers the format
import cdr_drawings as drawings
from conftest import as_rgb, FIXTURES_REASON, fixture_rows, fixtures_dir
from test_preview import ReadOnly

ROWS = fixture_rows()
pytestmark = pytest.mark.skipif(not ROWS, reason=FIXTURES_REASON)
DELIVERED = {"OK", "ENDED_EARLY", "RUN_LENGTH_JUMP"}
NOT_DRAWINGS = {"TOO_SHORT", "NOT_RIFF", "OTHER_RIFF"}
HOSTILE = [row for row in ROWS if row["name"].startswith("hostile-")]

# How each kind of source is made from a drawing's file.
SOURCES = {
    "path": lambda path: path,
    "bytes": lambda path: path.read_bytes(),
    "binary file": lambda path: open(path, "rb"),
    "stream that cannot seek": lambda path: ReadOnly(path.read_bytes()),
}


def drawing(row) -> Path:
    return fixtures_dir() / (row["name"] + ".cdr")


def status_of(row) -> str:
    return row["status"].removeprefix("CDRP_")


def expected_description(row):
    """(width, height, top_down), or None for a drawing that does not open."""
    if row["width"] == "-":
        return None
    return int(row["width"]), int(row["height"]), row["top_down"] == "1"


def whole_read(make):
    """What a whole read of the source make() gives: (status name, message,
    description, rows that arrived, RGB pixels of the delivered picture)."""
    source = make()
    try:
        preview = cdrreader.open(source)
    except cdrreader.PreviewError as error:
        return error.status.name, str(error), None, None, None
    with preview:
        description = preview.width, preview.height, preview.top_down
        try:
            return "OK", "", description, preview.height, as_rgb(preview, preview.tobytes())
        except cdrreader.PreviewError as error:
            status, message, arrived = error.status.name, str(error), error.rows_arrived
    if status not in DELIVERED:
        return status, message, description, arrived, None
    # The rows that arrived and the rest blank, read afresh (a stream is read once).
    with cdrreader.open(make()) as preview:
        return status, message, description, arrived, as_rgb(preview, preview.tobytes(partial=True))


def expected_pixels(row):
    if status_of(row) not in DELIVERED:
        return None
    width, height, pixels = drawings.read_ppm(fixtures_dir() / (row["name"] + ".ppm"))
    assert (width, height) == expected_description(row)[:2]
    return pixels


@pytest.mark.parametrize("source_kind", SOURCES)
@pytest.mark.parametrize("row", ROWS, ids=[row["name"] for row in ROWS])
def test_every_drawing_gives_the_manifests_outcome_from_every_source(row, source_kind):
    path = drawing(row)
    opened = []

    def make():
        opened.append(SOURCES[source_kind](path))
        return opened[-1]

    status, message, description, arrived, pixels = whole_read(make)
    for source in opened:
        if hasattr(source, "close"):
            source.close()
    assert (status, message) == (status_of(row), row["message"])
    assert description == expected_description(row)
    if status in DELIVERED - {"OK"}:  # an end code's rows_arrived is not told
        assert arrived == int(row["rows_arrived"])
    assert pixels == expected_pixels(row)


@pytest.mark.parametrize("row", ROWS, ids=[row["name"] for row in ROWS])
def test_pillow_gives_the_manifests_outcome(row, monkeypatch):
    status = status_of(row)
    for source in (drawing(row), io.BytesIO(drawing(row).read_bytes())):
        if status in NOT_DRAWINGS:
            with pytest.raises(UnidentifiedImageError):
                Image.open(source)
        elif status == "TOO_LARGE":
            # Pillow's own size guard, as for its own formats.
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", Image.DecompressionBombWarning)
                with pytest.raises((Image.DecompressionBombError, OSError)):
                    with Image.open(source) as image:
                        image.load()
        elif status not in DELIVERED:
            with pytest.raises(OSError) as raised:
                Image.open(source)
            assert type(raised.value) is OSError and str(raised.value) == row["message"]
        else:
            if status != "OK":  # the early end first, then the rows that arrived
                with Image.open(source) as image:
                    with pytest.raises(OSError, match=f"^{re.escape(row['message'])}$"):
                        image.load()
                if hasattr(source, "seek"):
                    source.seek(0)
                monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
            with Image.open(source) as image:
                assert image.format == "CDR"
                assert (*image.size, False) == expected_description(row)
                assert image.convert("RGB").tobytes() == expected_pixels(row)
            monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", False)


def parse(data: bytes, chunk: int):
    with ImageFile.Parser() as parser:
        for start in range(0, len(data), chunk):
            parser.feed(data[start:start + chunk])
    return parser.image


@pytest.mark.parametrize("chunk", [None, 4096])
@pytest.mark.parametrize("row", ROWS, ids=[row["name"] for row in ROWS])
def test_pillows_parser_gives_the_manifests_outcome(row, chunk, monkeypatch):
    """ImageFile.Parser fed the file whole and in pieces: the picture, or an
    OSError (Image.open's own guard over Pillow's limit)."""
    status = status_of(row)
    data = drawing(row).read_bytes()
    chunk = chunk or max(len(data), 1)
    if status == "TOO_LARGE":
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", Image.DecompressionBombWarning)
            with pytest.raises((Image.DecompressionBombError, OSError)):
                parse(data, chunk)
    elif status not in DELIVERED:
        with pytest.raises(OSError, match="^cannot parse this image$"):
            parse(data, chunk)
    else:
        if status != "OK":
            with pytest.raises(OSError, match=f"^{re.escape(row['message'])}$"):
                parse(data, chunk)
            monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
        image = parse(data, chunk)
        assert image.format == "CDR"
        assert image.convert("RGB").tobytes() == expected_pixels(row)


@pytest.mark.parametrize("row", ROWS, ids=[row["name"] for row in ROWS])
def test_pillow_verify_reads_the_rows(row, monkeypatch):
    status = status_of(row)
    if status not in DELIVERED:
        return  # Image.open refuses these already
    path = drawing(row)
    with Image.open(path) as image:
        if status == "OK":
            image.verify()
        else:
            with pytest.raises(OSError, match=f"^{re.escape(row['message'])}$"):
                image.verify()
    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
    with Image.open(path) as image:
        image.verify()


@pytest.mark.skipif(not HOSTILE, reason="no hostile-* rows in the manifest")
@pytest.mark.parametrize("source_kind", SOURCES)
@pytest.mark.parametrize("row", HOSTILE, ids=[row["name"] for row in HOSTILE])
def test_hostile_claims_end_with_their_outcome(row, source_kind):
    """A few bytes claiming a picture of gigabytes: the outcome the manifest
    gives, through every way in (tobytes, verify, the check beforehand)."""
    path = drawing(row)
    for call in ("tobytes", "partial", "verify", "check_deliverable"):
        source = SOURCES[source_kind](path)
        with cdrreader.open(source) as preview:
            assert (preview.width, preview.height, preview.top_down) == expected_description(row)
            try:
                if call == "partial":
                    preview.tobytes(partial=True)
                else:
                    getattr(preview, call)()
                outcome = ("OK", "")
            except cdrreader.PreviewError as error:
                outcome = (error.status.name, str(error))
        if hasattr(source, "close"):
            source.close()
        if call == "check_deliverable" and status_of(row) in DELIVERED:
            assert outcome == ("OK", "")
        elif call == "partial" and status_of(row) in DELIVERED:
            assert outcome == ("OK", "")
        else:
            assert outcome == (status_of(row), row["message"]), call


# Run in a process of its own, so that its peak memory is its own.
UNLIMITED = r"""
import resource, sys
import cdrreader
cdrreader.MAX_IMAGE_PIXELS = None
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
for path in sys.argv[1:]:
    with cdrreader.open(path) as preview:
        try:
            preview.tobytes()
            print(path, "OK")
        except cdrreader.PreviewError as error:
            print(path, error.status.name, error)
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print("grew", (after - before) // 1024, "MiB")
"""


@pytest.mark.skipif(not HOSTILE, reason="no hostile-* rows in the manifest")
def test_hostile_claims_without_a_limit_cost_only_the_rows_that_arrive():
    """With the pixel limit lifted, rows a header claims but the bytes do not
    hold are not paid for: the picture is refused as ending early, and the
    memory taken stays far below the claim (here up to 1 GiB each)."""
    chosen = []
    for row in HOSTILE:
        width, height, _ = expected_description(row)
        if width * height * 3 <= 1 << 30:
            chosen.append(str(drawing(row)))
    if not chosen:
        pytest.skip("no hostile claim under 1 GiB")
    done = subprocess.run([sys.executable, "-P", "-c", UNLIMITED, *chosen], capture_output=True, text=True,
                          timeout=600)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    for line in lines[:-1]:
        assert line.split()[1] in ("ENDED_EARLY", "RUN_LENGTH_JUMP"), line
    assert int(lines[-1].split()[1]) < 200, done.stdout

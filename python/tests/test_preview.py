"""cdrreader.open and Preview: every stored form from every kind of source,
early ends, refusals, hostile input, file objects that misbehave."""
from __future__ import annotations

import gc
import io
import os
import random
import re
import struct
import weakref
from pathlib import Path

import pytest
from PIL import Image

import cdrreader
import drawings

FORMS = drawings.every_form()


class ReadOnly:
    """A stream with read and nothing else (a pipe, a socket)."""

    def __init__(self, data: bytes):
        self._data = io.BytesIO(data)

    def read(self, count: int = -1) -> bytes:
        return self._data.read(count)


class SeekWithoutTell(ReadOnly):
    """A stream with seek but no tell: where it stands is unknown, so it is read forward only."""

    def seek(self, position, whence=0):
        raise AssertionError("seek called")


class Unseekable(io.RawIOBase):
    """A stream that has seek but says it cannot."""

    def __init__(self, data: bytes):
        self._data = io.BytesIO(data)

    def readable(self):
        return True

    def seekable(self):
        return False

    def seek(self, *args):
        raise io.UnsupportedOperation("seek")

    def readinto(self, buffer):
        chunk = self._data.read(len(buffer))
        buffer[:len(chunk)] = chunk
        return len(chunk)


def interleaved(data: bytes) -> memoryview:
    """A strided memoryview: every other byte of a larger buffer is the drawing."""
    spread = bytearray(2 * len(data))
    spread[::2] = data
    spread[1::2] = b"\xAA" * len(data)
    return memoryview(bytes(spread))[::2]


def write(tmp_path: Path, data: bytes) -> Path:
    path = tmp_path / "drawing.cdr"
    path.write_bytes(data)
    return path


# How each kind of source is made from a drawing's bytes.
SOURCES = {
    "str path": lambda data, tmp: str(write(tmp, data)),
    "Path": lambda data, tmp: write(tmp, data),
    "bytes path-like": lambda data, tmp: BytesPath(os.fsencode(write(tmp, data))),
    "bytes": lambda data, tmp: data,
    "bytearray": lambda data, tmp: bytearray(data),
    "memoryview": lambda data, tmp: memoryview(data),
    "memoryview slice": lambda data, tmp: memoryview(b"head" + data + b"tail")[4:-4],
    "strided memoryview": lambda data, tmp: interleaved(data),
    "file": lambda data, tmp: open(write(tmp, data), "rb"),
    "unbuffered file": lambda data, tmp: open(write(tmp, data), "rb", buffering=0),
    "BytesIO at an offset": lambda data, tmp: seeked(io.BytesIO(b"x" * 100 + data), 100),
    "read-only stream": lambda data, tmp: ReadOnly(data),
    "stream with seek but no tell": lambda data, tmp: SeekWithoutTell(data),
    "unseekable stream": lambda data, tmp: io.BufferedReader(Unseekable(data)),
}


class BytesPath:
    def __init__(self, path: bytes):
        self._path = path

    def __fspath__(self) -> bytes:
        return self._path


def seeked(f, position):
    f.seek(position)
    return f


@pytest.mark.parametrize("source_kind", SOURCES)
@pytest.mark.parametrize("fixture", FORMS, ids=[f.name for f in FORMS])
def test_every_form_from_every_source(fixture, source_kind, tmp_path):
    source = SOURCES[source_kind](fixture.data, tmp_path)
    with cdrreader.open(source) as preview:
        assert (preview.width, preview.height) == (fixture.width, fixture.height)
        assert preview.size == (fixture.width, fixture.height)
        assert preview.bits_per_pixel == fixture.bits
        assert preview.compression == fixture.compression
        assert preview.mode == fixture.mode
        assert preview.palette == fixture.palette
        assert preview.tobytes() == fixture.expected_raw()
        image = preview.to_image()
        # A second delivery starts the rows over and gives the same picture.
        assert preview.tobytes() == fixture.expected_raw()
    assert image.size == (fixture.width, fixture.height)
    assert image.mode == ("RGB" if fixture.mode == "RGB" else "P")
    assert image.convert("RGB").tobytes() == fixture.expected_rgb()
    if image.mode == "P":
        assert image.getpalette()[:3 * len(fixture.palette)] == [v for c in fixture.palette for v in c]
    if hasattr(source, "close"):
        source.close()


@pytest.mark.parametrize("width", [1, 7, 8, 9, 31, 33])
def test_one_bit_rows_are_packed_and_padded_to_whole_bytes(width):
    fixture = drawings.palette_fixture("pal1", width, 3, 1)
    data = cdrreader.open(fixture.data).tobytes()
    assert len(data) == 3 * ((width + 7) // 8)
    assert data == fixture.expected_raw()
    # Pillow reads the same bytes as mode "1" rows.
    ones = Image.frombytes("1", (width, 3), data)
    assert [ones.getpixel((x, y)) // 255 for y in range(3) for x in range(width)] == \
           [i for row in fixture.indices for i in row]


def test_palette_holds_the_entries_the_reader_loaded():
    # The header says 16 colours are used: the reader still loads all 256
    # entries of an 8-bit picture, the later ones from the bytes that follow.
    fixture = drawings.palette_fixture("pal8", 16, 4, 8, colours_used=16)
    preview = cdrreader.open(fixture.data)
    assert len(preview.palette) == 256
    assert preview.palette[:16] == fixture.palette[:16]
    assert all(isinstance(v, int) for entry in preview.palette for v in entry)


def cut_pixels(fixture, keep_rows_bytes):
    """The fixture's drawing cut keep_rows_bytes into its pixel data."""
    pixel_start = 34 + 40 + 4 * len(fixture.palette) + (12 if fixture.compression == "bit fields" else 0)
    return fixture.data[:pixel_start + keep_rows_bytes]


def rle8_with(stored_rows, codes_after):
    """An RLE8 drawing of 6 x 4: stored_rows rows encoded, then codes_after raw."""
    fixture = drawings.palette_fixture("rle8", 6, 4, 8, compression=1)
    rows = list(reversed(fixture.indices))[:stored_rows]
    pixels = drawings.encode_rle(rows, 8, end=False) + codes_after
    header = drawings.info_header(6, 4, 8, 1)
    return fixture, drawings.drawing(header + drawings.stored_palette(fixture.palette) + pixels, tail=False)


# Drawings whose rows stop early: (name, fixture, drawing, rows that arrive, message).
def early_ends():
    pal8 = drawings.palette_fixture("pal8", 29, 7, 8)
    rgb = drawings.rgb24_fixture("rgb24", 10, 6)
    jump_fixture, jump = rle8_with(2, b"\0\2\1\1" + b"\0\1")
    cut_fixture, cut = rle8_with(3, b"")
    return [
        ("pal8 cut between rows", pal8, cut_pixels(pal8, 5 * 32), 5,
         "its preview ends early: 5 of 7 rows arrived"),
        ("pal8 cut inside a row", pal8, cut_pixels(pal8, 2 * 32 + 17), 2,
         "its preview ends early: 2 of 7 rows arrived"),
        ("rgb24 cut", rgb, cut_pixels(rgb, 4 * 32 + 3), 4, "its preview ends early: 4 of 6 rows arrived"),
        ("rle8 jump", jump_fixture, jump, 2,
         "its preview uses a run-length jump (delta code), which the reader does not follow: "
         "2 of 4 rows arrived"),
        ("rle8 cut", cut_fixture, cut, 3, "its preview ends early: 3 of 4 rows arrived"),
    ]


EARLY = early_ends()


@pytest.mark.parametrize("name,fixture,data,arrived,message", EARLY, ids=[e[0] for e in EARLY])
def test_rows_that_stop_early_raise_unless_partial(name, fixture, data, arrived, message):
    preview = cdrreader.open(data)
    for call in (preview.tobytes, preview.to_image):
        with pytest.raises(cdrreader.PreviewError) as raised:
            call()
        assert str(raised.value) == message
    # Partial: the bottom rows that arrived, the rows above them blank.
    height = fixture.height
    row_bytes = len(fixture.expected_raw()) // height
    expected = fixture.expected_raw()
    got = preview.tobytes(partial=True)
    assert len(got) == len(expected)
    blank_rows = height - arrived
    assert got[blank_rows * row_bytes:] == expected[blank_rows * row_bytes:]
    assert got[:blank_rows * row_bytes] == bytes(blank_rows * row_bytes)
    image = preview.to_image(partial=True)
    assert image.tobytes() == got


def test_run_length_end_code_is_no_failure():
    # The end-of-picture code after two rows: the rows above are background.
    fixture, data = rle8_with(2, b"\0\1")
    got = cdrreader.open(data).tobytes()
    expected = fixture.expected_raw()
    assert got == bytes(2 * 6) + expected[2 * 6:]


# Drawings the reader refuses, with the reason it gives.
def header_with(size=40, bits=8, compression=0, width=4, height=2, palette_bytes=1024, extra=b""):
    head = drawings.info_header(width, height, bits, compression, size=size)
    return drawings.drawing(head + bytes(palette_bytes) + extra, tail=False)


REFUSED = [
    ("empty", b"", "not a CDR drawing with a preview"),
    ("RIFF alone", b"RIFF", "not a CDR drawing with a preview"),
    ("text", b"hello, this is not a drawing at all, just some words\n" * 3,
     "not a CDR drawing with a preview"),
    ("no preview chunk", b"RIFF\x20\0\0\0CDR9vrsn\2\0\0\0\x84\3LIST" + bytes(16), "not a CDR drawing with a preview"),
    ("header cut", drawings.drawing(drawings.info_header(4, 2, 8)[:20], tail=False), "ends inside its preview's header"),
    ("124-byte header", header_with(size=124), "not a bitmap the reader takes (a header of 124 bytes)"),
    ("32 bits", header_with(bits=32, palette_bytes=0, extra=bytes(32)),
     "does not take its preview's form (32 bits per pixel, no compression)"),
    ("RLE4 at 8 bits", header_with(compression=2), "does not take its preview's form (8 bits per pixel, RLE4)"),
    ("too wide", header_with(bits=24, width=7000, palette_bytes=0, extra=bytes(64)),
     "wider than the reader takes (7000 pixels at 24 bits per pixel)"),
    ("palette cut", header_with(palette_bytes=100), "ends inside its preview's palette"),
]


@pytest.mark.parametrize("name,data,reason", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused_drawings_raise_preview_error_with_the_reason(name, data, reason, tmp_path):
    for source in (data, write(tmp_path, data), io.BytesIO(data), ReadOnly(data)):
        with pytest.raises(cdrreader.PreviewError, match=re.escape(reason)):
            cdrreader.open(source)
    assert issubclass(cdrreader.PreviewError, ValueError)


@pytest.mark.parametrize("width,height,reason", [
    (-5, 3, "its preview has no pixels (-5 x 3 pixels)"),
    (0, 3, "its preview has no pixels (0 x 3 pixels)"),
    (4, 0, "its preview has no pixels (4 x 0 pixels)"),
    (4, -3, "its preview stores its rows top row first (negative height)"),
])
def test_previews_without_deliverable_rows_open_but_do_not_decode(width, height, reason):
    data = drawings.drawing(drawings.info_header(width, height, 8) + bytes(1024) + bytes(64))
    preview = cdrreader.open(data)
    assert (preview.width, preview.height) == (width, height)
    for call in (preview.tobytes, lambda: preview.tobytes(partial=True), preview.to_image):
        with pytest.raises(cdrreader.PreviewError, match=re.escape(reason)):
            call()


def test_paths_that_cannot_be_opened_raise_the_systems_error(tmp_path):
    missing = tmp_path / "missing.cdr"
    with pytest.raises(FileNotFoundError) as raised:
        cdrreader.open(missing)
    assert raised.value.filename == str(missing)
    with pytest.raises(IsADirectoryError):
        cdrreader.open(str(tmp_path))
    with pytest.raises(ValueError, match="null"):
        cdrreader.open("drawing\0.cdr")


@pytest.mark.parametrize("source", [None, 42, 3.5, ["a.cdr"], object()], ids=repr)
def test_other_objects_are_a_type_error(source):
    with pytest.raises(TypeError, match="path, a bytes-like object or a binary file object"):
        cdrreader.open(source)


class Failing(io.BytesIO):
    """A file whose read raises once fail_after bytes have been read."""

    def __init__(self, data, fail_after, error):
        super().__init__(data)
        self.fail_after, self.error = fail_after, error

    def read(self, count=-1):
        if self.tell() >= self.fail_after:
            raise self.error
        return super().read(count)


class Giving(io.BytesIO):
    """A file whose read gives back what give(count) says."""

    def __init__(self, data, give):
        super().__init__(data)
        self.give = give

    def read(self, count=-1):
        return self.give(count)


FIXTURE = FORMS[2]  # pal8
# Larger than the 64 KiB the library keeps of a drawing's start and than
# the 256 KiB the package reads from a file object at a time, so that
# decoding reads the file again and seeks beyond what was read last.
BIG = drawings.rgb24_fixture("rgb24", 500, 400)
MISBEHAVING = [
    ("read raises at once", lambda: Failing(FIXTURE.data, 0, OSError("the disk is on fire")), OSError,
     "the disk is on fire"),
    ("read gives text", lambda: Giving(FIXTURE.data, lambda n: "RIFF"), TypeError, "binary mode"),
    ("read gives None", lambda: Giving(FIXTURE.data, lambda n: None), TypeError, "NoneType, not bytes"),
    ("read gives too much", lambda: Giving(FIXTURE.data, lambda n: bytes(n + 1)), ValueError, "gave"),
]


@pytest.mark.parametrize("name,make,error,message", MISBEHAVING, ids=[m[0] for m in MISBEHAVING])
def test_file_objects_that_misbehave_raise_their_own_error(name, make, error, message):
    with pytest.raises(error, match=message):
        cdrreader.open(make())


def test_an_error_raised_by_read_while_decoding_reaches_the_caller_as_it_was():
    error = OSError("the network went away")
    # The header and palette arrive; the pixels do not.
    f = Failing(BIG.data, 300_000, error)
    preview = cdrreader.open(f)
    for partial in (False, True):
        with pytest.raises(OSError) as raised:
            preview.tobytes(partial=partial)
        assert raised.value is error


def test_a_file_moved_by_others_between_calls_still_decodes(tmp_path):
    with open(write(tmp_path, BIG.data), "rb") as f:
        preview = cdrreader.open(f)
        f.seek(7)
        f.read(3)
        assert preview.tobytes() == BIG.expected_raw()
        f.seek(0)
        assert preview.tobytes() == BIG.expected_raw()


class Counting(io.BytesIO):
    def __init__(self, data):
        super().__init__(data)
        self.reads = 0

    def read(self, count=-1):
        self.reads += 1
        return super().read(count)


@pytest.mark.parametrize("kind", ["seekable", "read-only"])
def test_file_objects_are_read_in_large_pieces(kind):
    # Row by row would be 400 reads a delivery, each taking the GIL.
    f = Counting(BIG.data)
    preview = cdrreader.open(f if kind == "seekable" else ReadOnly(BIG.data))
    assert preview.tobytes() == BIG.expected_raw()
    if kind == "seekable":
        assert preview.tobytes() == BIG.expected_raw()
        assert f.reads <= 2 * (len(BIG.data) // (256 * 1024) + 2)
    else:  # a stream read once cannot deliver its rows again
        with pytest.raises(cdrreader.PreviewError):
            preview.tobytes()


def test_closing_lets_go_of_the_source_and_keeps_the_description():
    buffer = bytearray(FIXTURE.data)
    preview = cdrreader.open(buffer)
    with pytest.raises(BufferError):  # held while open: it cannot change size
        buffer.extend(b"more")
    preview.close()
    buffer.extend(b"more")
    assert preview.closed and preview.size == (FIXTURE.width, FIXTURE.height)
    assert len(preview.palette) == 256
    with pytest.raises(ValueError, match="closed"):
        preview.tobytes()
    preview.close()  # a second close does nothing
    with cdrreader.open(FIXTURE.data) as preview:
        assert not preview.closed
    assert preview.closed
    assert "closed" in repr(preview)


def test_a_preview_in_a_reference_cycle_with_its_file_is_collected():
    class Holder(io.BytesIO):
        pass

    f = Holder(FIXTURE.data)
    f.preview = cdrreader.open(f)
    gone = weakref.ref(f)
    del f
    gc.collect()
    assert gone() is None


def test_to_image_applies_pillows_size_guard(monkeypatch):
    fixture = drawings.palette_fixture("pal8", 40, 30, 8)
    preview = cdrreader.open(fixture.data)
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", 1000)
    with pytest.warns(Image.DecompressionBombWarning):
        preview.to_image()
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", 500)
    with pytest.raises(Image.DecompressionBombError):
        preview.to_image()


def outcome(data):
    """What the package makes of data: the exception's type, or the decoded bytes."""
    try:
        preview = cdrreader.open(data)
    except cdrreader.PreviewError:
        return "refused"
    described = (preview.width, preview.height, preview.mode, preview.compression, preview.palette)
    try:
        whole = preview.tobytes()
    except cdrreader.PreviewError:
        whole = None
    try:
        partial = preview.tobytes(partial=True)
    except cdrreader.PreviewError:
        return "no rows"
    if whole is not None:
        assert whole == partial
    assert described and len(partial) == expected_length(preview)
    return partial


def expected_length(preview):
    per_row = {"1": (preview.width + 7) // 8, "P": preview.width, "RGB": 3 * preview.width}[preview.mode]
    return per_row * preview.height


SMALL = drawings.every_form(width=9, height=4)


@pytest.mark.parametrize("fixture", SMALL, ids=[f.name for f in SMALL])
def test_every_cut_of_a_drawing_is_refused_or_decodes(fixture):
    for length in range(len(fixture.data) + 1):
        outcome(fixture.data[:length])


@pytest.mark.parametrize("fixture", SMALL, ids=[f.name for f in SMALL])
def test_damaged_bytes_never_take_the_interpreter_down(fixture, monkeypatch):
    # Damaged sizes can claim gigabytes of blank rows: kept small here.
    monkeypatch.setattr(cdrreader, "MAX_IMAGE_PIXELS", 1 << 20)
    rng = random.Random(fixture.name)
    hostile_values = [0, 1, 0x7F, 0x80, 0xFF]
    for _ in range(400):
        data = bytearray(fixture.data)
        for _ in range(rng.randint(1, 4)):
            at = rng.randrange(len(data)) if rng.random() < 0.5 else rng.randrange(22, min(len(data), 34 + 40))
            data[at] = rng.choice(hostile_values) if rng.random() < 0.5 else rng.randrange(256)
        outcome(bytes(data))


def test_hostile_sizes_in_the_header_stay_bounded():
    # A header that claims a million rows over a few bytes of pixels.
    data = drawings.drawing(drawings.info_header(4, 1_000_000, 8) + bytes(1024) + bytes(16), tail=False)
    preview = cdrreader.open(data)
    with pytest.raises(cdrreader.PreviewError, match="ends early: 4 of 1000000 rows arrived"):
        preview.tobytes()
    # A picture too big to hold: the guards answer before any allocation.
    data = drawings.drawing(drawings.info_header(20000, 2**31 - 1, 1) + bytes(8) + bytes(64))
    preview = cdrreader.open(data)
    with pytest.raises(cdrreader.PreviewError, match=r"20000 x 2147483647 pixels, more than cdrreader.MAX_IMAGE_PIXELS"):
        preview.tobytes(partial=True)
    with pytest.raises(Image.DecompressionBombError):
        preview.to_image()


def test_the_pixel_limit_can_be_lowered_and_lifted(monkeypatch):
    preview = cdrreader.open(FIXTURE.data)
    monkeypatch.setattr(cdrreader, "MAX_IMAGE_PIXELS", FIXTURE.width * FIXTURE.height - 1)
    with pytest.raises(cdrreader.PreviewError, match="MAX_IMAGE_PIXELS"):
        preview.tobytes()
    monkeypatch.setattr(cdrreader, "MAX_IMAGE_PIXELS", None)
    assert preview.tobytes() == FIXTURE.expected_raw()

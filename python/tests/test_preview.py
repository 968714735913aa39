"""cdrreader.open and Preview: every stored form from every kind of source
Python has, file objects that misbehave, pipes, the pixel limit, damaged
bytes. What each drawing gives is the shared fixtures' table
(test_fixtures.py)."""
from __future__ import annotations

import gc
import io
import os
import random
import signal
import subprocess
import sys
import threading
import time
import weakref
from pathlib import Path

import pytest
from PIL import Image

import cdrreader
import cdr_drawings as drawings
from conftest import as_rgb, FIXTURES_REASON, fixture_rows, fixtures_dir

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


# The shared drawings of every stored form, with what the header names.
FORM_ROWS = [row for row in fixture_rows() if row["name"].startswith("form-")]
COMPRESSION = {"form-rle8": "rle8", "form-rle4": "rle4", "form-rgb565": "bitfields"}
BITS = {"form-pal1": 1, "form-pal4": 4, "form-pal8": 8, "form-rgb24": 24, "form-rgb565": 16, "form-rle8": 8,
        "form-rle4": 4}


@pytest.mark.skipif(not FORM_ROWS, reason=FIXTURES_REASON)
@pytest.mark.parametrize("source_kind", SOURCES)
@pytest.mark.parametrize("row", FORM_ROWS, ids=[row["name"] for row in FORM_ROWS])
def test_every_form_from_every_kind_of_source(row, source_kind, tmp_path):
    name = row["name"]
    data = (fixtures_dir() / (name + ".cdr")).read_bytes()
    width, height, expected = drawings.read_ppm(fixtures_dir() / (name + ".ppm"))
    source = SOURCES[source_kind](data, tmp_path)
    with cdrreader.open(source) as preview:
        assert preview.size == (width, height) and not preview.top_down
        assert preview.bits_per_pixel == BITS[name]
        assert preview.compression == COMPRESSION.get(name, "none")
        assert preview.compression_name == drawings.COMPRESSION_NAMES[preview.compression]
        assert preview.mode == {1: "1", 4: "P", 8: "P"}.get(BITS[name], "RGB")
        raw = preview.tobytes()
        assert as_rgb(preview, raw) == expected
        image = preview.to_image()
        # A second delivery starts the rows over and gives the same picture.
        assert preview.tobytes() == raw
    assert image.size == (width, height)
    assert image.mode == ("RGB" if preview.mode == "RGB" else "P")
    assert image.convert("RGB").tobytes() == expected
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
    ("read gives None", lambda: Giving(FIXTURE.data, lambda n: None), BlockingIOError, "non-blocking"),
    ("read gives a number", lambda: Giving(FIXTURE.data, lambda n: 7), TypeError, "int, not bytes"),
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


def test_the_pixel_limit_is_the_librarys_set_at_open(monkeypatch):
    assert cdrreader.MAX_IMAGE_PIXELS == cdrreader.DEFAULT_MAX_PIXELS == 89478485
    pixels = FIXTURE.width * FIXTURE.height
    monkeypatch.setattr(cdrreader, "MAX_IMAGE_PIXELS", pixels - 1)
    preview = cdrreader.open(FIXTURE.data)
    # Described, not delivered, and refused before any row is read.
    assert preview.size == (FIXTURE.width, FIXTURE.height)
    reason = (f"its preview is larger than this application takes ({FIXTURE.width} x {FIXTURE.height} pixels; "
              f"the limit is {pixels - 1} pixels)")
    for call in (preview.check_deliverable, preview.tobytes, lambda: preview.tobytes(partial=True),
                 preview.verify, preview.to_image):
        with pytest.raises(cdrreader.PreviewError) as raised:
            call()
        assert str(raised.value) == reason and raised.value.status == cdrreader.Status.TOO_LARGE
    # The limit a preview was opened with stays its own.
    monkeypatch.setattr(cdrreader, "MAX_IMAGE_PIXELS", None)
    with pytest.raises(cdrreader.PreviewError):
        preview.tobytes()
    assert cdrreader.open(FIXTURE.data).tobytes() == FIXTURE.expected_raw()
    monkeypatch.setattr(cdrreader, "MAX_IMAGE_PIXELS", pixels)
    assert cdrreader.open(FIXTURE.data).tobytes() == FIXTURE.expected_raw()
    assert cdrreader.Preview(FIXTURE.data).tobytes() == FIXTURE.expected_raw()


@pytest.mark.parametrize("limit,error", [(0, ValueError), (-5, ValueError), ("many", ValueError), (2.5, ValueError)])
def test_a_pixel_limit_that_is_no_count_is_refused_at_open(limit, error, monkeypatch):
    monkeypatch.setattr(cdrreader, "MAX_IMAGE_PIXELS", limit)
    with pytest.raises(error, match="pixel limit is None or a positive number"):
        cdrreader.open(FIXTURE.data)


def test_preview_errors_carry_the_librarys_status():
    with pytest.raises(cdrreader.PreviewError) as raised:
        cdrreader.open(b"RIFF\x24\0\0\0WAVEfmt " + bytes(40))
    error = raised.value
    assert error.status is cdrreader.Status.OTHER_RIFF and error.not_a_drawing
    assert str(error) == "not a CDR drawing but a RIFF file of another kind (WAVE)"
    cut = FIXTURE.data[:34 + 40 + 1024 + 3 * 32]
    with pytest.raises(cdrreader.PreviewError) as raised:
        cdrreader.open(cut).tobytes()
    error = raised.value
    assert (error.status, error.rows_arrived, error.not_a_drawing) == (cdrreader.Status.ENDED_EARLY, 3, False)
    assert isinstance(error, ValueError)


def test_a_failed_second_init_leaves_nothing_of_the_first_drawing():
    preview = cdrreader.open(FIXTURE.data)
    with pytest.raises(cdrreader.PreviewError):
        preview.__init__(b"not a drawing at all")
    assert preview.closed and preview.size == (0, 0) and preview.palette == [] and not preview.top_down
    with pytest.raises(ValueError, match="closed"):
        preview.tobytes()
    preview.__init__(FIXTURE.data)  # and it can open again
    assert preview.tobytes() == FIXTURE.expected_raw()


def test_a_text_file_is_refused_before_it_decodes_anything(tmp_path):
    path = write(tmp_path, FIXTURE.data)
    for text in (open(path, "r", encoding="utf-8"), io.StringIO("RIFF")):
        with text, pytest.raises(TypeError, match="^the file object is a text file: open it in binary mode$"):
            cdrreader.open(text)


@pytest.mark.parametrize("buffering", [0, -1], ids=["raw", "buffered"])
def test_a_non_blocking_socket_with_no_bytes_ready_is_a_clear_error(buffering):
    import socket

    ours, theirs = socket.socketpair()
    with ours, theirs:
        ours.setblocking(False)
        theirs.sendall(FIXTURE.data[:20])  # the start, then nothing for now
        with ours.makefile("rb", buffering=buffering) as f:
            with pytest.raises(BlockingIOError) as raised:
                cdrreader.open(f)
    # Python's own buffered reader may say so itself; either way no stray TypeError.
    assert raised.type is BlockingIOError


def fifo(tmp_path: Path) -> Path:
    path = tmp_path / "pipe.cdr"
    os.mkfifo(path)
    return path


def test_a_named_pipe_is_read_once_its_writer_comes(tmp_path):
    path = fifo(tmp_path)

    def writer():
        with open(path, "wb") as f:
            f.write(BIG.data)

    thread = threading.Thread(target=writer)
    thread.start()
    try:
        with cdrreader.open(path) as preview:
            assert preview.tobytes() == BIG.expected_raw()
    finally:
        thread.join()


WAIT_ON_PIPE = r"""
import sys
import cdrreader
try:
    print("opening", flush=True)
    cdrreader.open(sys.argv[1])
except KeyboardInterrupt:
    print("interrupted", flush=True)
    sys.exit(3)
"""


def test_ctrl_c_stops_the_wait_on_a_pipe_without_a_writer(tmp_path):
    path = fifo(tmp_path)
    # A shell's background job starts with Ctrl+C ignored, which Python then
    # keeps ignoring: the child starts with it at its default, as in a terminal.
    child = subprocess.Popen([sys.executable, "-P", "-c", WAIT_ON_PIPE, str(path)], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True,
                             preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        assert child.stdout.readline() == "opening\n"
        time.sleep(0.2)  # into the wait, most likely; an earlier signal is caught the same way
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    finally:
        child.kill()
        child.wait()
    assert (child.returncode, out) == (3, "interrupted\n"), err


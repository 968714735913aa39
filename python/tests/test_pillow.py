"""The Pillow plugin: Image.open on drawings, thumbnails and saving, and
what it leaves to Pillow's other formats."""
from __future__ import annotations

import io
import shutil
import subprocess

import pytest
from PIL import Image, ImageFile, UnidentifiedImageError, features

import cdrreader
import cdrreader.pillow
import cdr_drawings as drawings
from conftest import ROOT

FORMS = drawings.every_form()


@pytest.mark.parametrize("fixture", FORMS, ids=[f.name for f in FORMS])
def test_image_open_gives_the_preview(fixture, tmp_path):
    path = tmp_path / "drawing.cdr"
    path.write_bytes(fixture.data)
    for source in (path, str(path), io.BytesIO(fixture.data)):
        with Image.open(source) as image:
            assert image.format == "CDR"
            assert image.size == (fixture.width, fixture.height)
            assert image.mode == ("RGB" if fixture.mode == "RGB" else "P")
            assert image.info["compression"] == fixture.compression
            assert image.convert("RGB").tobytes() == fixture.expected_rgb()
            if image.mode == "P":
                assert image.getpalette()[:3 * len(fixture.palette)] == [v for c in fixture.palette for v in c]


def test_the_format_is_registered_by_name_extension_and_mime_type():
    assert Image.registered_extensions()[".cdr"] == "CDR"
    assert "CDR" in Image.OPEN and "CDR" in Image.ID
    # The types the shared CMake module finds in this machine's MIME
    # database, written into the package when it was built.
    cmake = shutil.which("cmake")
    if cmake is None:
        expected = ["image/x-cdr"]
    else:
        done = subprocess.run([cmake, "-P", str(ROOT / "cmake" / "mime_types.cmake")], capture_output=True,
                              text=True, check=True)
        expected = done.stderr.split()
    assert list(cdrreader.pillow.MIME_TYPES) == expected and expected[0] == "image/x-cdr"
    assert Image.MIME["CDR"] == cdrreader.pillow.MIME_TYPE == expected[-1]


def test_thumbnail_and_save(tmp_path):
    fixture = drawings.palette_fixture("pal8", 400, 300, 8)
    path = tmp_path / "big.cdr"
    path.write_bytes(fixture.data)
    with Image.open(path) as image:
        image.thumbnail((64, 64))
        assert image.size == (64, 48)
        thumb = image.convert("RGB").tobytes()
        for name in ("thumb.png", "thumb.bmp", "thumb.tiff"):
            image.save(tmp_path / name)
            with Image.open(tmp_path / name) as saved:
                assert saved.size == (64, 48)
                assert saved.convert("RGB").tobytes() == thumb
    # The whole picture saved and read back is the preview.
    with Image.open(path) as image:
        image.save(tmp_path / "whole.png")
    with Image.open(tmp_path / "whole.png") as saved:
        assert saved.convert("RGB").tobytes() == fixture.expected_rgb()


def other_files():
    png = io.BytesIO()
    Image.new("RGB", (3, 2), (1, 2, 3)).save(png, "PNG")
    files = [
        ("text", b"plain words, no picture here\n" * 4, None),
        ("RIFF wave", b"RIFF\x24\0\0\0WAVEfmt " + bytes(40), None),
        ("RIFF of another kind", b"RIFF\x24\0\0\0CDX9" + bytes(60), None),
        ("png", png.getvalue(), "PNG"),
    ]
    if features.check("webp"):
        webp = io.BytesIO()
        Image.new("RGB", (3, 2), (1, 2, 3)).save(webp, "WEBP")
        files.append(("webp, also RIFF", webp.getvalue(), "WEBP"))
    return files


@pytest.mark.parametrize("name,data,fmt", other_files(), ids=[f[0] for f in other_files()])
def test_files_that_are_not_drawings_are_left_to_other_formats(name, data, fmt):
    if fmt is None:
        with pytest.raises(UnidentifiedImageError):
            Image.open(io.BytesIO(data))
    else:
        with Image.open(io.BytesIO(data)) as image:
            assert image.format == fmt


def test_a_riff_start_too_short_to_tell_is_left_to_other_formats():
    with pytest.raises(UnidentifiedImageError):
        Image.open(io.BytesIO(FORMS[0].data[:16]))  # the signature, and no more than 16 bytes


def test_verify_must_come_directly_after_open():
    fixture = FORMS[2]
    with Image.open(io.BytesIO(fixture.data)) as image:
        image.load()
        with pytest.raises(RuntimeError, match="directly after open"):
            image.verify()


def test_pillows_size_guard_and_pixel_limit(monkeypatch):
    fixture = drawings.palette_fixture("pal8", 40, 30, 8)
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", 1000)
    with pytest.warns(Image.DecompressionBombWarning):
        with Image.open(io.BytesIO(fixture.data)) as image:
            assert image.convert("RGB").tobytes() == fixture.expected_rgb()
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", 500)
    with pytest.raises(Image.DecompressionBombError):
        Image.open(io.BytesIO(fixture.data))
    # cdrreader's own limit is not Pillow's.
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", None)
    monkeypatch.setattr(cdrreader, "MAX_IMAGE_PIXELS", 10)
    with Image.open(io.BytesIO(fixture.data)) as image:
        assert image.convert("RGB").tobytes() == fixture.expected_rgb()


def test_the_file_is_let_go_once_loaded(tmp_path):
    fixture = FORMS[0]
    path = tmp_path / "d.cdr"
    path.write_bytes(fixture.data)
    image = Image.open(path)
    fp = image.fp
    image.load()
    assert fp.closed
    assert image.convert("RGB").tobytes() == fixture.expected_rgb()


def test_run_length_rows_with_codes_after_full_rows_read_as_the_library_reads_them():
    # Absolute runs after a row is full belong to that row: more bytes than
    # any count from the header, so the decoder waits for the whole file.
    path = ROOT / "tests" / "crashers" / "picture" / "rle4-absolute-runs-after-full-rows.cdr"
    data = path.read_bytes()
    with cdrreader.open(data) as preview:
        expected = preview.to_image().convert("RGB").tobytes()
    with Image.open(path) as image:
        assert image.convert("RGB").tobytes() == expected
    for piece in (1, 7, len(data)):
        parser = ImageFile.Parser()
        for at in range(0, len(data), piece):
            parser.feed(data[at:at + piece])
        with parser.close() as image:
            assert image.convert("RGB").tobytes() == expected

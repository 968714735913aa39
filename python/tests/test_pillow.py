"""The Pillow plugin: Image.open on drawings, thumbnails and saving, and
what it leaves to Pillow's other formats."""
from __future__ import annotations

import io
import re
from pathlib import Path

import pytest
from PIL import Image, ImageFile, UnidentifiedImageError, features

import cdrreader
import cdrreader.pillow
import drawings
from test_preview import EARLY, REFUSED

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
    # The canonical type of which image/x-cdr is an alias, as the shared
    # MIME database has it here.
    aliases = Path("/usr/share/mime/aliases")
    expected = "image/x-cdr"
    if aliases.is_file():
        for line in aliases.read_text().splitlines():
            words = line.split()
            if len(words) == 2 and words[0] == "image/x-cdr":
                expected = words[1]
    assert Image.MIME["CDR"] == expected == cdrreader.pillow.MIME_TYPE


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


DRAWINGS_REFUSED = [r for r in REFUSED if r[1][:4] == b"RIFF" and r[1][8:11] == b"CDR"]


@pytest.mark.parametrize("name,data,reason", DRAWINGS_REFUSED, ids=[r[0] for r in DRAWINGS_REFUSED])
def test_drawings_whose_preview_is_refused_raise_os_error_with_the_reason(name, data, reason):
    with pytest.raises(OSError) as raised:
        Image.open(io.BytesIO(data))
    assert not isinstance(raised.value, UnidentifiedImageError)
    assert reason in str(raised.value)


@pytest.mark.parametrize("width,height,reason", [(0, 3, "no pixels"), (4, -3, "top row first")])
def test_previews_without_rows_raise_os_error(width, height, reason):
    data = drawings.drawing(drawings.info_header(width, height, 8) + bytes(1024) + bytes(64))
    with pytest.raises(OSError, match=reason) as raised:
        Image.open(io.BytesIO(data))
    assert not isinstance(raised.value, UnidentifiedImageError)


@pytest.mark.parametrize("name,fixture,data,arrived,message", EARLY, ids=[e[0] for e in EARLY])
def test_rows_that_stop_early_follow_pillows_truncated_image_setting(name, fixture, data, arrived, message,
                                                                      monkeypatch):
    with Image.open(io.BytesIO(data)) as image:
        with pytest.raises(OSError, match=re.escape(message)):
            image.load()
    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
    with Image.open(io.BytesIO(data)) as image:
        image.load()
        partial = cdrreader.open(data).tobytes(partial=True)
        assert image.tobytes() == (partial if fixture.mode != "1" else
                                   Image.frombytes("P", image.size, partial, "raw", "P;1").tobytes())


def test_the_file_is_let_go_once_loaded(tmp_path):
    fixture = FORMS[0]
    path = tmp_path / "d.cdr"
    path.write_bytes(fixture.data)
    image = Image.open(path)
    fp = image.fp
    image.load()
    assert fp.closed
    assert image.convert("RGB").tobytes() == fixture.expected_rgb()

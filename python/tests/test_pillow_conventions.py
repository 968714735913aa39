"""The Pillow plugin held to what Pillow's own tests ask of its formats:
ImageFile.Parser fed whole and in chunks (Tests/test_imagefile.py's parser
checks), truncated files with and without LOAD_TRUNCATED_IMAGES, a plugin
class given another format's file, run-length rows cut anywhere
(Tests/test_file_bmp.py's), and file handles closed as single-image formats
close them."""
from __future__ import annotations

import gc
import io
import warnings

import pytest
from PIL import Image, ImageFile

import cdrreader
import cdrreader.pillow
import cdr_drawings as drawings

FORMS = drawings.every_form()
# Larger than the 64 KiB Pillow reads at a time, so that load() and the
# parser hand the decoder several pieces.
LARGE = [drawings.rgb24_fixture("large-rgb24", 300, 100),
         drawings.palette_fixture("large-rle8", 400, 300, 8, compression=1)]


def reference(fixture) -> Image.Image:
    """The picture as Image.open gives it from the whole file."""
    with Image.open(io.BytesIO(fixture.data)) as image:
        image.load()
        return image


def same_image(a: Image.Image, b: Image.Image) -> bool:
    return (a.mode, a.size, a.tobytes(), a.getpalette()) == (b.mode, b.size, b.tobytes(), b.getpalette())


def parse(data: bytes, chunk: int) -> Image.Image:
    with ImageFile.Parser() as parser:
        for start in range(0, len(data), chunk):
            parser.feed(data[start:start + chunk])
    return parser.image


@pytest.fixture
def truncated_allowed(monkeypatch):
    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)


@pytest.mark.parametrize("fixture", FORMS + LARGE, ids=[f.name for f in FORMS + LARGE])
def test_the_parser_fed_whole_gives_the_picture(fixture):
    parser = ImageFile.Parser()
    parser.feed(fixture.data)
    image = parser.close()
    assert image.format == "CDR"
    assert image.convert("RGB").tobytes() == fixture.expected_rgb()
    assert same_image(image, reference(fixture))


# Every piece size for small drawings; for large ones no tiny pieces: the
# parser tries Image.open on everything it holds at every piece until the
# header is in.
CHUNKED = [(fixture, chunk) for fixture in (FORMS[2], FORMS[3], FORMS[5], FORMS[6])
           for chunk in (1, 2, 3, 7, 64, 1000, 4096)] + \
          [(fixture, chunk) for fixture in LARGE for chunk in (64, 1000, 4096, 65536, 65537)]


@pytest.mark.parametrize("fixture,chunk", CHUNKED, ids=[f"{f.name}-{c}" for f, c in CHUNKED])
def test_the_parser_fed_in_chunks_of_any_size_gives_the_picture(fixture, chunk):
    assert same_image(parse(fixture.data, chunk), reference(fixture))


def test_the_parser_knows_the_size_once_the_header_is_in():
    fixture = LARGE[0]
    with ImageFile.Parser() as parser:
        parser.feed(fixture.data[:20])
        assert parser.image is None
        parser.feed(fixture.data[20:200])
        assert parser.image is not None and parser.image.size == (fixture.width, fixture.height)
        parser.feed(fixture.data[200:])
    assert parser.image.convert("RGB").tobytes() == fixture.expected_rgb()


# Drawings the parser cannot give a picture of, and what stops it.
FAILING = [
    ("rows cut short", FORMS[2].data[:34 + 40 + 1024 + 3 * 32], "its preview ends early: 3 of 7 rows arrived"),
    ("run-length rows cut short", FORMS[5].data[:-90], "its preview ends early"),
    ("a form the reader does not take",
     drawings.drawing(drawings.info_header(4, 2, 32) + bytes(32)), "cannot parse this image"),
    ("no pixels", drawings.drawing(drawings.info_header(0, 2, 24) + bytes(8)), "cannot parse this image"),
    ("not a drawing", b"plain words, no picture here\n" * 4, "cannot parse this image"),
    ("header cut short", FORMS[2].data[:50], "cannot parse this image"),
]


@pytest.mark.parametrize("chunk", [None, 5, 700])
@pytest.mark.parametrize("name,data,message", FAILING, ids=[f[0] for f in FAILING])
def test_the_parsers_errors_are_oserrors(name, data, message, chunk):
    parser = ImageFile.Parser()
    with pytest.raises(OSError, match=message) as raised:
        for start in range(0, len(data), chunk or len(data)):
            parser.feed(data[start:start + (chunk or len(data))])
        parser.close()
    assert isinstance(raised.value, OSError)


def test_the_parser_with_truncated_images_allowed_gives_the_rows_that_arrived(truncated_allowed):
    fixture = FORMS[2]
    cut = fixture.data[:34 + 40 + 1024 + 3 * 32]  # the bottom three of seven rows
    image = parse(cut, 100)
    rows = image.convert("RGB").tobytes()
    row = 3 * fixture.width
    assert rows[4 * row:] == fixture.expected_rgb()[4 * row:]
    assert rows[:4 * row] == bytes(fixture.palette[0]) * (4 * fixture.width)


@pytest.mark.parametrize("block", [1, 7, 4096])
@pytest.mark.parametrize("fixture", [FORMS[0], FORMS[4], FORMS[6], LARGE[1]],
                         ids=[f.name for f in [FORMS[0], FORMS[4], FORMS[6], LARGE[1]]])
def test_load_takes_the_file_in_pieces_of_any_size(fixture, block):
    with Image.open(io.BytesIO(fixture.data)) as image:
        image.decodermaxblock = block
        image.load()
        assert image.convert("RGB").tobytes() == fixture.expected_rgb()


def test_a_truncated_file_raises_at_every_load():
    cut = LARGE[0].data[:70000]
    with Image.open(io.BytesIO(cut)) as image:
        for _ in range(2):
            with pytest.raises(OSError, match="^its preview ends early: 77 of 100 rows arrived$"):
                image.load()


def test_a_truncated_file_loads_when_truncated_images_are_allowed(truncated_allowed):
    fixture = LARGE[0]
    cut = fixture.data[:70000]
    with Image.open(io.BytesIO(cut)) as image:
        image.load()
        rows = image.tobytes()
    row = 3 * fixture.width
    assert rows[23 * row:] == fixture.expected_rgb()[23 * row:]
    assert rows[:23 * row] == bytes(23 * row)


def pal8_rle(width=40, height=6):
    return drawings.palette_fixture("rle8", width, height, 8, compression=1)


# Where Tests/test_file_bmp.py cuts its run-length files: right after the
# header, inside a code pair, inside a literal run; and an end code before
# the last row, which the library takes as no failure (the rest blank).
def rle_cuts():
    fixture = pal8_rle()
    pixels = 34 + 40 + 1024
    data = fixture.data
    codes = data[pixels:]
    literal = next(i for i in range(0, len(codes) - 2) if codes[i] == 0 and codes[i + 1] >= 3)
    return [
        ("right after the header", data[:pixels]),
        ("inside a code pair", data[:pixels + 1]),
        ("inside a literal run", data[:pixels + literal + 3]),
    ]


@pytest.mark.parametrize("name,data", rle_cuts(), ids=[c[0] for c in rle_cuts()])
def test_run_length_rows_cut_anywhere_raise_at_load(name, data):
    with Image.open(io.BytesIO(data)) as image:
        assert image.size == (40, 6)
        with pytest.raises(OSError, match="^its preview ends early: 0 of 6 rows arrived$"):
            image.load()


def test_an_early_end_code_leaves_the_rest_blank():
    fixture = pal8_rle()
    rows = list(reversed(fixture.indices))[:2]  # the bottom two rows, then the end code
    dib = drawings.info_header(40, 6, 8, 1) + drawings.stored_palette(fixture.palette)
    data = drawings.drawing(dib + drawings.encode_rle(rows, 8))
    with Image.open(io.BytesIO(data)) as image:
        image.load()
        got = image.tobytes()
    assert got[4 * 40:] == bytes(i for row in fixture.indices[4:] for i in row)
    assert got[:4 * 40] == bytes(4 * 40)


def test_sanity(tmp_path):
    for fixture in FORMS:
        path = tmp_path / f"{fixture.name}.cdr"
        path.write_bytes(fixture.data)
        with Image.open(path) as image:
            image.load()
            assert image.format == "CDR" and image.format_description
            assert image.get_format_mimetype() == cdrreader.pillow.MIME_TYPE
            assert image.size == (fixture.width, fixture.height)
            assert image.mode == ("RGB" if fixture.mode == "RGB" else "P")
            assert image.info["compression"] == fixture.compression


def test_the_plugin_class_refuses_another_formats_file():
    png = io.BytesIO()
    Image.new("RGB", (3, 2)).save(png, "PNG")
    with pytest.raises(SyntaxError):
        cdrreader.pillow.CdrImageFile(io.BytesIO(png.getvalue()))
    # A drawing the library refuses is a damaged image, not another format.
    with pytest.raises(OSError, match="32 bits per pixel"):
        cdrreader.pillow.CdrImageFile(io.BytesIO(FAILING[2][1]))


def test_the_plugin_class_opened_without_image_open_still_refuses_a_picture_over_the_limit(monkeypatch):
    # Image.open's guard is not there: load() gives the library's refusal.
    monkeypatch.setattr(Image, "MAX_IMAGE_PIXELS", 50)
    image = cdrreader.pillow.CdrImageFile(io.BytesIO(FORMS[2].data))
    with pytest.raises(OSError, match="larger than this application takes"):
        image.load()


def resource_warnings(work) -> list:
    """The ResourceWarnings raised while work() runs and its objects go."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        work()
        gc.collect()
    return [w for w in caught if issubclass(w.category, ResourceWarning)]


def test_files_opened_by_name_are_closed_as_single_image_formats_close_them(tmp_path):
    good = tmp_path / "good.cdr"
    good.write_bytes(FORMS[2].data)
    refused = tmp_path / "refused.cdr"
    refused.write_bytes(FAILING[2][1])

    def loaded_and_dropped():  # closed once the pixels are in
        image = Image.open(good)
        image.load()
        assert image.fp is None

    def opened_and_closed():
        image = Image.open(good)
        image.close()

    def in_a_with_block():
        with Image.open(good) as image:
            image.load()

    def verified():
        image = Image.open(good)
        image.verify()

    def refused_at_open():
        with pytest.raises(OSError):
            Image.open(refused)

    for work in (loaded_and_dropped, opened_and_closed, in_a_with_block, verified, refused_at_open):
        assert resource_warnings(work) == [], work.__name__


def test_a_file_object_given_stays_open(tmp_path):
    path = tmp_path / "d.cdr"
    path.write_bytes(FORMS[2].data)
    with open(path, "rb") as f:
        with Image.open(f) as image:
            image.load()
        assert not f.closed
        f.seek(0)
        assert f.read() == FORMS[2].data

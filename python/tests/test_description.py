"""What a Preview says of a drawing: sizes never negative, the compression
as a token with its words, the bytes its rows need, and the library's own
list of statuses."""
from __future__ import annotations

import io
import re
from pathlib import Path

import pytest
from PIL import Image

import cdrreader
import cdrreader.pillow  # noqa: F401 - registers the format
import cdr_drawings as drawings

FORMS = drawings.every_form()


@pytest.mark.parametrize("stored", [0, -1, -127, -2**31])
def test_a_stored_width_of_zero_or_less_is_described_as_zero_and_refused(stored):
    data = drawings.drawing(drawings.info_header(stored, 64, 24) + bytes(64 * 4))
    reason = ("its preview has no pixels (0 x 64 pixels)" if stored == 0 else
              f"its preview has no pixels (its header gives a width of {stored})")
    with cdrreader.open(data) as preview:
        assert preview.size == (0, 64) and preview.width == 0
        assert preview.bytes_for_rows() == (0, False)
        for call in (preview.check_deliverable, preview.tobytes, lambda: preview.tobytes(partial=True),
                     preview.verify, preview.to_image):
            with pytest.raises(cdrreader.PreviewError) as raised:
                call()
            assert (raised.value.status, str(raised.value)) == (cdrreader.Status.NO_PIXELS, reason)
    with pytest.raises(OSError, match=f"^{re.escape(reason)}$"):
        Image.open(io.BytesIO(data))


def test_compression_is_the_token_with_the_words_beside_it():
    for fixture in FORMS:
        with cdrreader.open(fixture.data) as preview:
            assert (preview.compression, preview.compression_name) == (fixture.compression,
                                                                       fixture.compression_name)
            assert f" {fixture.compression} " in repr(preview)
    assert {f.compression for f in FORMS} == {"none", "rle8", "rle4", "bitfields"}


@pytest.mark.parametrize("fixture", FORMS, ids=[f.name for f in FORMS])
def test_bytes_for_rows_is_what_the_rows_take(fixture):
    with cdrreader.open(fixture.data) as preview:
        need, exact = preview.bytes_for_rows()
    assert exact == (fixture.compression not in ("rle8", "rle4"))
    if exact:  # the rows need exactly that many: one byte fewer cuts the last row
        assert cdrreader.open(fixture.data[:need]).tobytes() == fixture.expected_raw()
        with pytest.raises(cdrreader.PreviewError) as raised:
            cdrreader.open(fixture.data[:need - 1]).tobytes()
        assert raised.value.rows_arrived == fixture.height - 1
    else:  # the most run-length rows can take: more than these take
        assert need >= len(fixture.data) - len(drawings.drawing(b"")) + 8
    closed = cdrreader.open(fixture.data)
    closed.close()
    with pytest.raises(ValueError, match="closed"):
        closed.bytes_for_rows()


def stub_statuses():
    """The Status members the type stub names, for type checkers."""
    import ast

    stub = Path(cdrreader._cdrreader.__file__).with_name("_cdrreader.pyi")
    tree = ast.parse(stub.read_text())
    status = next(node for node in tree.body if isinstance(node, ast.ClassDef) and node.name == "Status")
    return {node.targets[0].id: node.value.value for node in status.body if isinstance(node, ast.Assign)}


def test_status_is_the_librarys_own_list_and_the_stub_follows_it():
    made = {member.name: member.value for member in cdrreader.Status}
    assert made == stub_statuses()
    assert made["OK"] == 0 and made["TOO_LARGE"] == 24 and len(made) == 18
    # Every status comes with its name on a PreviewError.
    with pytest.raises(cdrreader.PreviewError) as raised:
        cdrreader.open(b"RIFF\x24\0\0\0WAVEfmt " + bytes(40))
    assert raised.value.status is cdrreader.Status.OTHER_RIFF

"""A Pillow plugin for the previews of CDR drawings.

``import cdrreader.pillow`` registers the format (``"CDR"``, extension
``.cdr``), after which ``PIL.Image.open`` opens drawings as their preview::

    import cdrreader.pillow
    from PIL import Image

    with Image.open("drawing.cdr") as image:
        image.thumbnail((256, 256))
        image.save("drawing.png")

Palette previews open as mode ``"P"`` (1-bit ones included), the others as
``"RGB"``. A file that is not a drawing is left to Pillow's other formats
(``PIL.UnidentifiedImageError`` when none takes it); a drawing whose preview
cannot be had raises ``OSError`` with the reason, as does one whose rows stop
early (at ``load()`` and at ``verify()``), unless
``ImageFile.LOAD_TRUNCATED_IMAGES`` is set: then the rows that arrived come
with the rest blank. Pillow's ``Image.MAX_IMAGE_PIXELS`` is the size guard,
as for Pillow's own formats.

The decoder takes the bytes Pillow reads from the file and decodes the
picture once it holds as many as the rows need (the picture library's count
for stored rows, or the whole file when that is fewer; the whole file for
run-length rows), so ``ImageFile.Parser`` works too:
since a drawing's end is known only from the whole file, the parser gathers
it whole before decoding, as it does for PNG and JPEG.
"""
from __future__ import annotations

import os
from typing import Any, Optional, Tuple

from PIL import Image, ImageFile, ImagePalette

from . import PreviewError, Status
from ._cdrreader import SIGNATURE_BYTES, looks_like_drawing
from ._cdrreader import Preview as _Preview
from ._mime import MIME_TYPES

__all__ = ["CdrImageFile", "FORMAT", "MIME_TYPE", "MIME_TYPES"]

FORMAT = "CDR"
#: The type the build machine's MIME database gives drawings (its canonical
#: one), found when the package was built; image/x-cdr where it has none.
MIME_TYPE = MIME_TYPES[-1]
_DECODER = "cdrreader"


def _accept(prefix: bytes) -> bool:
    return looks_like_drawing(prefix)


def _pillow_limit() -> Optional[int]:
    """The preview's pixel limit under Pillow: what Image.open lets through
    (it refuses more than twice Image.MAX_IMAGE_PIXELS itself)."""
    limit = Image.MAX_IMAGE_PIXELS
    return None if limit is None else 2 * limit


def _raw_mode(mode: str) -> str:
    """Pillow's raw mode for the bytes Preview.tobytes() gives in mode."""
    return "P;1" if mode == "1" else mode


def _file_length(fp: Any) -> int:
    """The bytes the file holds (Image.open gives plugins seekable files)."""
    here = fp.tell()
    try:
        fp.seek(0, os.SEEK_END)  # some file objects' seek returns None
        return fp.tell()
    finally:
        fp.seek(here)


class CdrImageFile(ImageFile.ImageFile):
    """A drawing opened by ``PIL.Image.open``: its preview."""

    format = FORMAT
    format_description = "CDR drawing preview"

    _preview: Optional[_Preview] = None
    fp: Any  # Pillow's file object; None once verify() lets go of it

    def _open(self) -> None:
        if not looks_like_drawing(self.fp.read(SIGNATURE_BYTES)):
            raise SyntaxError("not a CDR drawing")
        self.fp.seek(0)
        limit = _pillow_limit()
        try:
            preview = _Preview(self.fp, max_pixels=limit)
        except PreviewError as error:
            if error.not_a_drawing:  # left to Pillow's other formats
                raise SyntaxError(str(error)) from error
            raise OSError(str(error)) from error
        refusal = ""
        try:
            preview.check_deliverable()
        except PreviewError as error:
            # Over the limit, Image.open's own guard raises DecompressionBombError.
            if error.status != Status.TOO_LARGE:
                preview.close()
                raise OSError(str(error)) from error
            refusal = str(error)  # for load(), when the image was opened without that guard
        try:
            # What the decoder waits for: the bytes stored rows need, or all
            # the file holds when that is fewer (a drawing cut short), and
            # all of it for run-length rows, whose end only reading tells.
            need, exact = preview.bytes_for_rows()
            if need > 0:
                length = _file_length(self.fp)
                need = min(need, length) if exact else length
        except BaseException:
            preview.close()
            raise
        self._preview = preview  # kept for verify()
        self._size = preview.size
        if preview.mode == "RGB":
            self.mode = "RGB"
        else:
            self.mode = "P"
            colours = bytes(value for entry in preview.palette for value in entry)
            self.palette = ImagePalette.raw("RGB", colours)
        self.info["compression"] = preview.compression
        self.info["bits_per_pixel"] = preview.bits_per_pixel
        self.tile = [(_DECODER, (0, 0) + preview.size, 0, (need, _raw_mode(preview.mode), limit, refusal))]

    def load_read(self, read_bytes: int) -> bytes:
        # Defined so that ImageFile.Parser gathers the whole file before
        # decoding: the bytes the decoder waits for are counted at open.
        return self.fp.read(read_bytes)

    def verify(self) -> None:
        """Reads every row, as load() would, without keeping the picture:
        raises OSError when they stop early, unless LOAD_TRUNCATED_IMAGES is
        set. As for Pillow's own formats, the image must be opened again
        afterwards."""
        if self._preview is None or self.fp is None:
            raise RuntimeError("verify must be called directly after open")
        try:
            self._preview.verify(partial=bool(ImageFile.LOAD_TRUNCATED_IMAGES))
        except PreviewError as error:
            raise OSError(str(error)) from error
        finally:
            self.load_end()
            if self._exclusive_fp:
                self.fp.close()
            self.fp = None

    def load_end(self) -> None:
        # The pixels are in: let go of the preview opened to describe them.
        if self._preview is not None:
            self._preview.close()
            self._preview = None


class _Decoder(ImageFile.PyDecoder):
    """Gathers the drawing's bytes as Pillow gives them, from the drawing's
    start, and decodes the picture from them once it holds the bytes its
    rows need."""

    def init(self, args: Tuple[int, str, Optional[int], str]) -> None:
        self.args = args
        self._need, self._rawmode, self._limit, self._refusal = args
        # The bytes the file holds, at most: taken at once, filled as they come.
        self._data = bytearray(max(self._need, 0))
        self._filled = 0

    def decode(self, buffer: bytes) -> Tuple[int, int]:
        if self._refusal:
            raise OSError(self._refusal)
        taken = min(len(buffer), len(self._data) - self._filled)
        self._data[self._filled:self._filled + taken] = memoryview(buffer)[:taken]
        self._filled += taken
        if self._filled < len(self._data):
            return len(buffer), 0
        truncated = bool(ImageFile.LOAD_TRUNCATED_IMAGES)
        try:
            with _Preview(self._data, max_pixels=self._limit) as preview:
                data = preview.tobytes(partial=truncated)
        except PreviewError as error:
            raise OSError(str(error)) from error
        finally:
            self._data = bytearray()
        self.set_as_raw(data, self._rawmode)
        return -1, 0


Image.register_open(FORMAT, CdrImageFile, _accept)
Image.register_extension(FORMAT, ".cdr")
Image.register_mime(FORMAT, MIME_TYPE)
Image.register_decoder(_DECODER, _Decoder)

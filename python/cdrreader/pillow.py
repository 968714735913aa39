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
early, unless ``ImageFile.LOAD_TRUNCATED_IMAGES`` is set: then the rows that
arrived come with the rest blank.
"""
from __future__ import annotations

import os
from pathlib import Path
from typing import Optional, Tuple

from PIL import Image, ImageFile, ImagePalette

from . import Preview, PreviewError
from ._cdrreader import Preview as _Unlimited

__all__ = ["CdrImageFile", "FORMAT", "MIME_TYPE"]

FORMAT = "CDR"
_DECODER = "cdrreader"
_ALIAS = "image/x-cdr"


def _accept(prefix: bytes) -> bool:
    return prefix[:4] == b"RIFF" and prefix[8:11] == b"CDR"


def _mime_type() -> str:
    """The shared MIME database's canonical type for drawings, of which
    image/x-cdr is an alias; image/x-cdr itself where the database is not
    installed."""
    home = os.environ.get("XDG_DATA_HOME") or str(Path.home() / ".local/share")
    dirs = [home] + (os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share").split(":")
    for folder in dirs:
        try:
            lines = (Path(folder) / "mime" / "aliases").read_text().splitlines()
        except OSError:
            continue
        for line in lines:
            words = line.split()
            if len(words) == 2 and words[0] == _ALIAS:
                return words[1]
    return _ALIAS


MIME_TYPE = _mime_type()


def _reason(error: PreviewError) -> OSError:
    return OSError(str(error))


class CdrImageFile(ImageFile.ImageFile):
    """A drawing opened by ``PIL.Image.open``: its preview."""

    format = FORMAT
    format_description = "CDR drawing preview"

    _preview: Optional[Preview] = None

    def _open(self) -> None:
        if not _accept(self.fp.read(12)):
            raise SyntaxError("not a CDR drawing")
        self.fp.seek(0)
        try:
            preview = Preview(self.fp)
        except PreviewError as error:
            raise _reason(error) from error
        if preview.width <= 0 or preview.height <= 0:
            # The library says why it would deliver no picture.
            try:
                preview.tobytes()
            except PreviewError as error:
                raise _reason(error) from error
            finally:
                preview.close()
            raise OSError("the preview has no pixels")
        self._preview = preview
        self._size = preview.size
        if preview.mode == "RGB":
            self.mode = "RGB"
        else:
            self.mode = "P"
            colours = bytes(value for entry in preview.palette for value in entry)
            self.palette = ImagePalette.raw("RGB", colours)
        self.info["compression"] = preview.compression
        self.info["bits_per_pixel"] = preview.bits_per_pixel
        self.tile = [(_DECODER, (0, 0) + preview.size, 0, (preview,))]

    def load_end(self) -> None:
        # The pixels are in; let go of the file.
        if self._preview is not None:
            self._preview.close()
            self._preview = None


class _Decoder(ImageFile.PyDecoder):
    """Delivers the whole picture through the preview's own decoding."""

    _pulls_fd = True

    def decode(self, buffer: bytes) -> Tuple[int, int]:
        (preview,) = self.args
        try:
            # Image.open has applied Pillow's own size guard.
            data = _Unlimited.tobytes(preview, partial=bool(ImageFile.LOAD_TRUNCATED_IMAGES))
        except PreviewError as error:
            raise _reason(error) from error
        self.set_as_raw(data, "P;1" if preview.mode == "1" else preview.mode)
        return -1, 0


Image.register_open(FORMAT, CdrImageFile, _accept)
Image.register_extension(FORMAT, ".cdr")
Image.register_mime(FORMAT, MIME_TYPE)
Image.register_decoder(_DECODER, _Decoder)

"""Previews of CDR drawings.

A CDR drawing carries a preview bitmap. This package opens a drawing, describes
its preview and decodes it, through the project's picture library::

    import cdrreader

    with cdrreader.open("drawing.cdr") as preview:
        print(preview.size, preview.mode, preview.compression)   # (320, 240) P none
        image = preview.to_image()          # a PIL.Image.Image
        raw = preview.tobytes()             # Pillow's raw layout for preview.mode

``import cdrreader.pillow`` registers the format with Pillow, after which
``PIL.Image.open("drawing.cdr")`` works.

Opening and decoding release the GIL, so threads decode in parallel.
"""
from __future__ import annotations

import os
import warnings
from typing import IO, TYPE_CHECKING, Optional, Union

from ._cdrreader import DEFAULT_MAX_PIXELS, PreviewError, Status, library_version
from ._cdrreader import Preview as _Preview

if TYPE_CHECKING:
    from PIL import Image

__all__ = ["DEFAULT_MAX_PIXELS", "MAX_IMAGE_PIXELS", "Preview", "PreviewError", "Source", "Status",
           "library_version", "open"]

#: The most pixels (width x height, as the header gives them) a preview
#: opened from now on delivers; None: no limit. A header can claim far more
#: rows than its bytes hold, and rows that do not arrive are delivered blank,
#: so a small hostile drawing could otherwise ask for gigabytes. Over it,
#: :meth:`Preview.tobytes` raises :class:`PreviewError` with status
#: ``Status.TOO_LARGE``. The default is the picture library's, Pillow's
#: decompression-bomb limit.
MAX_IMAGE_PIXELS: Optional[int] = DEFAULT_MAX_PIXELS

try:
    from importlib.metadata import version as _version

    __version__ = _version("cdrreader")
except Exception:  # not installed as a distribution (run from a build folder)
    __version__ = library_version()

Source = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, bytearray, memoryview, IO[bytes]]


class Preview(_Preview):
    """The preview of a CDR drawing.

    ``Preview(source)`` opens it: ``source`` is a path (``str`` or
    ``os.PathLike``), a bytes-like object (``bytes``, ``bytearray``,
    ``memoryview``; kept, not copied, until :meth:`close`, so do not change
    it meanwhile) or a binary file object (its ``read`` and, when it can
    seek, ``seek`` are called from its current position on).

    Raises :class:`PreviewError` with the reason when the drawing has no
    preview the reader takes, the operating system's ``OSError`` when a path
    cannot be opened or read, and whatever a file object's ``read`` or
    ``seek`` raises. Opening a pipe waits for its writer; Ctrl+C stops the
    wait. :data:`MAX_IMAGE_PIXELS` at the time of opening is the preview's
    pixel limit.

    A preview is safe to share between threads: they take turns. Use it as
    a context manager, or call :meth:`close`, to let go of its source early.
    """

    __slots__ = ()

    def __init__(self, source: Source) -> None:
        super().__init__(source, max_pixels=MAX_IMAGE_PIXELS)

    def to_image(self, *, partial: bool = False) -> "Image.Image":
        """The picture as a ``PIL.Image.Image`` (Pillow must be installed).

        Palette pictures, 1-bit ones included, come as mode ``"P"`` with their
        palette attached; the others as ``"RGB"``. ``partial`` is as for
        :meth:`tobytes`. Pillow's ``MAX_IMAGE_PIXELS`` applies instead of
        cdrreader's: larger pictures warn, and those larger than twice that
        raise ``PIL.Image.DecompressionBombError``, as ``Image.open`` does.
        """
        from PIL import Image

        _check_size(Image, self.width, self.height)
        data = _Preview.tobytes(self, partial=partial)
        if self.mode == "RGB":
            return Image.frombytes("RGB", self.size, data)
        # Mode "1" bytes are palette indices packed eight to a byte.
        rawmode = "P;1" if self.mode == "1" else "P"
        image = Image.frombytes("P", self.size, data, "raw", rawmode)
        image.putpalette(bytes(value for entry in self.palette for value in entry), "RGB")
        return image

    def __repr__(self) -> str:
        state = (" top row first" if self.top_down else "") + (" closed" if self.closed else "")
        return (f"<cdrreader.Preview {self.width}x{self.height} {self.bits_per_pixel}-bit "
                f"{self.compression} mode={self.mode}{state}>")


def _check_size(image_module, width: int, height: int) -> None:
    """Pillow's guard against pictures too large to hold."""
    limit = image_module.MAX_IMAGE_PIXELS
    pixels = width * height
    if limit is None or pixels <= limit:
        return
    message = f"Image size ({pixels} pixels) exceeds limit of {limit} pixels"
    if pixels > 2 * limit:
        raise image_module.DecompressionBombError(message + ", could be decompression bomb DOS attack.")
    warnings.warn(message + ", could be decompression bomb DOS attack.", image_module.DecompressionBombWarning)


def open(source: Source) -> Preview:  # noqa: A001 - the package's own open, as in PIL.Image.open
    """Opens a drawing's preview; see :class:`Preview` for what ``source`` may be."""
    return Preview(source)

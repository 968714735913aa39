import enum
from types import TracebackType
from typing import Literal, Optional, Type, TypeVar, Union

_P = TypeVar("_P", bound="Preview")

DEFAULT_MAX_PIXELS: int
SIGNATURE_BYTES: int

# The members the extension makes from the picture library's own list
# (cdrp_status_id); test_preview.py checks that this copy for type checkers
# matches it.
class Status(enum.IntEnum):
    OK = 0
    ENDED_EARLY = 1
    RUN_LENGTH_JUMP = 2
    NO_PREVIEW = 10
    HEADER_CUT_SHORT = 11
    NOT_A_BITMAP = 12
    FORM_NOT_TAKEN = 13
    TOO_WIDE = 14
    DAMAGED = 15
    NO_PIXELS = 16
    TOP_DOWN = 17
    READ_FAILED = 18
    NO_MEMORY = 19
    BAD_ARGUMENT = 20
    TOO_SHORT = 21
    NOT_RIFF = 22
    OTHER_RIFF = 23
    TOO_LARGE = 24

class PreviewError(ValueError):
    status: Optional[Union[Status, int]]
    rows_arrived: int
    not_a_drawing: bool

class Preview:
    def __init__(self, source: object, *, max_pixels: Optional[int] = ...) -> None: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def size(self) -> tuple[int, int]: ...
    @property
    def top_down(self) -> bool: ...
    @property
    def bits_per_pixel(self) -> int: ...
    @property
    def compression(self) -> Literal["none", "rle8", "rle4", "bitfields"]: ...
    @property
    def compression_name(self) -> str: ...
    @property
    def mode(self) -> Literal["1", "P", "RGB"]: ...
    @property
    def palette(self) -> list[tuple[int, int, int]]: ...
    @property
    def closed(self) -> bool: ...
    def tobytes(self, *, partial: bool = False) -> bytes: ...
    def verify(self, *, partial: bool = False) -> None: ...
    def check_deliverable(self) -> None: ...
    def bytes_for_rows(self) -> tuple[int, bool]: ...
    def close(self) -> None: ...
    def __enter__(self: _P) -> _P: ...
    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        trace: Optional[TracebackType],
    ) -> None: ...

def library_version() -> str: ...
def looks_like_drawing(prefix: bytes) -> bool: ...

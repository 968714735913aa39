"""Drawings made in memory for the tests, with the pictures they must give.

A drawing is a 22-byte RIFF start, a "DISP" chunk whose preview DIB header
starts at byte 34, and a little drawing data after it. Each picture is made
from a pattern first, then stored in its form, so the expected picture never
comes from the code under test.
"""
from __future__ import annotations

import struct
from dataclasses import dataclass, field
from typing import List, Optional, Sequence, Tuple

RGB = Tuple[int, int, int]


def drawing(dib: bytes, tail: bool = True) -> bytes:
    """A CDR drawing whose preview is the DIB given (header onwards)."""
    disp = struct.pack("<I", len(dib)) + dib
    out = bytearray(b"RIFF\0\0\0\0CDR9")
    out += b"vrsn" + struct.pack("<IH", 2, 900)
    out += b"DISP" + struct.pack("<I", len(disp)) + disp
    if len(out) % 2:
        out += b"\0"
    if tail:
        doc = b"doc " + bytes(range(60))
        out += b"LIST" + struct.pack("<I", len(doc)) + doc
    struct.pack_into("<I", out, 4, len(out) - 8)
    return bytes(out)


def info_header(width: int, height: int, bits: int, compression: int = 0, colours: int = 0,
                size: int = 40) -> bytes:
    """A 40-byte (or longer, zero-filled) bitmap header."""
    head = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, 0, 3780, 3780, colours, 0)
    return head + bytes(size - len(head))


def stored_palette(colours: Sequence[RGB]) -> bytes:
    return b"".join(bytes((b, g, r, 0)) for r, g, b in colours)


def pack_row(indices: Sequence[int], bits: int) -> bytes:
    """Indices packed at bits a pixel, leftmost in the high bits, into whole bytes."""
    per_byte = 8 // bits
    out = bytearray()
    for start in range(0, len(indices), per_byte):
        value = 0
        for k in range(per_byte):
            index = indices[start + k] if start + k < len(indices) else 0
            value |= index << (8 - bits * (k + 1))
        out.append(value)
    return bytes(out)


def pad4(row: bytes) -> bytes:
    return row + bytes(-len(row) % 4)


def encode_rle(rows: Sequence[Sequence[int]], bits: int, end: bool = True) -> bytes:
    """Stored rows (bottom row first) in RLE8 (bits 8) or RLE4 (bits 4):
    runs of three or more as runs, the rest as literal stretches (three or
    more) or short runs. An RLE4 run here repeats one index."""
    out = bytearray()
    for row in rows:
        for kind, values in _stretches(row):
            if kind == "run":
                out += bytes((len(values), values[0] if bits == 8 else values[0] << 4 | values[0]))
            else:
                packed = bytes(values) if bits == 8 else pack_row(values, 4)
                out += bytes((0, len(values))) + packed + bytes(len(packed) % 2)
        out += b"\0\0"
    if end:
        out += b"\0\1"
    return bytes(out)


def _stretches(row: Sequence[int]):
    """Splits a row into ("run", values) and ("literal", values) of at most
    255 pixels; literals shorter than three go as runs of one."""
    out = []
    literal: List[int] = []

    def flush():
        while literal:
            chunk = literal[:255]
            del literal[:255]
            if len(chunk) >= 3:
                out.append(("literal", chunk))
            else:
                out.extend(("run", [v]) for v in chunk)

    x = 0
    while x < len(row):
        run = 1
        while x + run < len(row) and row[x + run] == row[x] and run < 255:
            run += 1
        if run >= 3:
            flush()
            out.append(("run", [row[x]] * run))
        else:
            literal.extend(row[x:x + run])
        x += run
    flush()
    return out


def pattern_palette(n: int) -> List[RGB]:
    return [((i * 53 + 7) % 256, (255 - i * 29) % 256, (i * 7) % 256) for i in range(n)]


def pattern_indices(width: int, height: int, n: int) -> List[List[int]]:
    """Top row first; flat bands with edges, so run-length forms get runs and literals."""
    return [[((x // 5 + y // 3) + ((x + 2 * y) % 11 == 0)) % n for x in range(width)] for y in range(height)]


@dataclass
class Fixture:
    """A drawing and what it must give."""

    name: str
    data: bytes
    width: int
    height: int
    bits: int
    compression: str
    mode: str
    palette: List[RGB] = field(default_factory=list)
    indices: Optional[List[List[int]]] = None  # top row first, for palette pictures
    rgb: Optional[List[List[RGB]]] = None  # top row first, for RGB pictures

    def expected_rgb(self) -> bytes:
        """The picture as RGB, top row first, palette applied."""
        if self.indices is not None:
            return b"".join(bytes(self.palette[i]) for row in self.indices for i in row)
        return b"".join(bytes(p) for row in self.rgb for p in row)

    def expected_raw(self) -> bytes:
        """tobytes() in Pillow's raw layout for the mode."""
        if self.mode == "1":
            return b"".join(pack_row(row, 1) for row in self.indices)
        if self.mode == "P":
            return b"".join(bytes(row) for row in self.indices)
        return self.expected_rgb()


def palette_fixture(name, width, height, bits, compression=0, end=True, colours_used=0) -> Fixture:
    n = 1 << bits
    palette = pattern_palette(n) if bits > 1 else [(12, 34, 56), (250, 240, 5)]
    indices = pattern_indices(width, height, n)
    stored = list(reversed(indices))  # bottom row first
    if compression in (1, 2):
        pixels = encode_rle(stored, bits, end)
    else:
        pixels = b"".join(pad4(pack_row(row, bits) if bits < 8 else bytes(row)) for row in stored)
    header = info_header(width, height, bits, compression, colours_used)
    data = drawing(header + stored_palette(palette) + pixels)
    names = {0: "no compression", 1: "RLE8", 2: "RLE4"}
    return Fixture(name, data, width, height, bits, names[compression], "1" if bits == 1 else "P",
                   palette, indices=indices)


def rgb24_fixture(name, width, height) -> Fixture:
    rgb = [[((x * 37 + y * 11) % 256, (y * 7 + 3) % 256, (255 - x - 3 * y) % 256) for x in range(width)]
           for y in range(height)]
    pixels = b"".join(pad4(b"".join(bytes((b, g, r)) for r, g, b in row)) for row in reversed(rgb))
    data = drawing(info_header(width, height, 24) + pixels)
    return Fixture(name, data, width, height, 24, "no compression", "RGB", rgb=rgb)


def rgb565_fixture(name, width, height) -> Fixture:
    values = [[(x * 37 + y * 101 + x * y) & 0xFFFF for x in range(width)] for y in range(height)]
    rgb = [[((v >> 11) * 255 // 31, ((v >> 5) & 63) * 255 // 63, (v & 31) * 255 // 31) for v in row]
           for row in values]
    pixels = b"".join(pad4(b"".join(struct.pack("<H", v) for v in row)) for row in reversed(values))
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    data = drawing(info_header(width, height, 16, 3) + masks + pixels)
    return Fixture(name, data, width, height, 16, "bit fields", "RGB", rgb=rgb)


def every_form(width: int = 29, height: int = 7) -> List[Fixture]:
    """One picture of each stored form. The default width is odd and no
    multiple of 8, so packed and padded rows all end mid-byte or mid-word."""
    return [
        palette_fixture("pal1", width, height, 1),
        palette_fixture("pal4", width, height, 4),
        palette_fixture("pal8", width, height, 8),
        rgb24_fixture("rgb24", width, height),
        rgb565_fixture("rgb565", width, height),
        palette_fixture("rle8", width, height, 8, compression=1),
        palette_fixture("rle4", width, height, 4, compression=2),
    ]


def read_ppm(path) -> Tuple[int, int, bytes]:
    """A binary PPM (P6, maximum 255): width, height and its RGB bytes."""
    data = open(path, "rb").read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    magic, width, height, maximum = fields
    assert magic == b"P6" and maximum == b"255", path
    width, height = int(width), int(height)
    pixels = data[at + 1:at + 1 + width * height * 3]
    assert len(pixels) == width * height * 3, path
    return width, height, pixels


def as_rgb(preview, raw: bytes) -> bytes:
    """tobytes() turned into RGB by hand, through the palette, as a check on
    the raw layout that does not go through Pillow."""
    if preview.mode == "RGB":
        return raw
    palette = preview.palette
    if preview.mode == "P":
        indices = raw
    else:
        per_row = (preview.width + 7) // 8
        indices = [raw[y * per_row + x // 8] >> (7 - x % 8) & 1
                   for y in range(preview.height) for x in range(preview.width)]
    return b"".join(bytes(palette[i]) for i in indices)

#!/usr/bin/env python3
"""Writes the drawings and other files the Windows applications' leg adds
to the shared corpus and the project's fixtures, into OUTDIR:

  gradient.cdr    301 x 203, 24 bits: no two rows or columns alike, so a
                  picture turned or mirrored anywhere shows
  cut-rows.cdr    64 x 40, 24 bits, only 10 rows stored: cut short
  too-large.cdr   6000 x 15000, 24 bits claimed (over the default pixel
                  limit), a few rows stored
  cut-tall.cdr    1 x 89,478,485, 24 bits claimed (at the pixel limit), a
                  few rows stored: a decoder must cost only those rows
  cut-wide-pal8.cdr 4096 x 4096, 8 bits, 100 rows stored
  odd-pal1.cdr, odd-pal4.cdr, odd-pal8.cdr  palette pictures of odd widths
                  (the 8-bit indexed form and its palette)
  not-riff.cdr, wave.cdr, empty.cdr, short.cdr: not drawings at all

With --large W H BITS it writes large.cdr instead: W x H at 8 or 24 bits,
and large.bmp, the same pixels as a BMP file (for timing against the
system's BMP decoder).

usage: make_drawings.py OUTDIR [--large W H BITS]
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures"))
import cdr_drawings  # noqa: E402


def dib(width, height, rows, bits=24, palette=b""):
    """A preview's header, palette and rows (bytes, bottom row first)."""
    return cdr_drawings.info_header(width, height, bits, 0, len(palette) // 4) + palette + rows


def drawing(width, height, rows, bits=24, palette=b""):
    """A drawing that ends where its preview's stored rows end."""
    return cdr_drawings.drawing(dib(width, height, rows, bits, palette), tail=False)


def rows_of(width, height, stored):
    """Bottom row first, each padded to 4 bytes; pixels (blue, green, red)
    vary with both coordinates."""
    out = bytearray()
    for y in range(height - 1, height - 1 - stored, -1):
        row = bytearray()
        for x in range(width):
            row += bytes(((x * 7 + y) & 255, (y * 5) & 255, (x * 3 + y * 11) & 255))
        out += cdr_drawings.pad4(bytes(row))
    return bytes(out)


def palette_drawing(width, height, bits):
    """Every stored row of a palette picture, from the shared writer."""
    return cdr_drawings.palette_fixture("odd", width, height, bits).data


def large_rows(width, height, bits):
    """W x H pixels built from a few distinct rows, fast to write."""
    if bits == 8:
        patterns = [cdr_drawings.pad4(bytes((x + k * 37) & 255 for x in range(width))) for k in range(16)]
    else:
        patterns = [cdr_drawings.pad4(bytes(((x + k * 37) & 255, (x * 3 + k) & 255, (x * 7 - k) & 255)
                                            [c] for x in range(width) for c in range(3))) for k in range(16)]
    return b"".join(patterns[y % 16] for y in range(height))


PALETTE = b"".join(bytes((i, (i * 7) & 255, 255 - i, 0)) for i in range(256))


def bmp_file(header_and_pixels, palette_bytes):
    """A BMP file around a DIB (header, palette, rows)."""
    offset = 14 + 40 + palette_bytes
    return b"BM" + struct.pack("<IHHI", 14 + len(header_and_pixels), 0, 0, offset) + header_and_pixels


def main(argv):
    if len(argv) not in (2, 6) or (len(argv) == 6 and argv[2] != "--large"):
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)

    def write(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    if len(argv) == 6:
        width, height, bits = int(argv[3]), int(argv[4]), int(argv[5])
        if bits not in (8, 24):
            sys.stderr.write("make_drawings: --large takes 8 or 24 bits\n")
            return 2
        palette = PALETTE if bits == 8 else b""
        picture = dib(width, height, large_rows(width, height, bits), bits, palette)
        write("large.cdr", cdr_drawings.drawing(picture, tail=False))
        write("large.bmp", bmp_file(picture, len(palette)))
        return 0
    write("gradient.cdr", drawing(301, 203, rows_of(301, 203, 203)))
    write("cut-rows.cdr", drawing(64, 40, rows_of(64, 40, 10)))
    write("too-large.cdr", drawing(6000, 15000, rows_of(6000, 15000, 2)))
    write("cut-tall.cdr", drawing(1, 89478485, rows_of(1, 16, 16)))
    write("cut-wide-pal8.cdr", drawing(4096, 4096, large_rows(4096, 100, 8), 8, PALETTE))
    for bits, width in ((1, 37), (4, 29), (8, 31)):
        write("odd-pal%d.cdr" % bits, palette_drawing(width, 23, bits))
    write("not-riff.cdr", b"this is a text file, not a drawing\n")
    write("wave.cdr", b"RIFF" + struct.pack("<I", 28) + b"WAVEfmt " + bytes(20))
    write("empty.cdr", b"")
    write("short.cdr", b"RIFF\x10")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

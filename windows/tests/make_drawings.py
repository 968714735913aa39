#!/usr/bin/env python3
"""Writes the drawings and other files the Windows applications' leg adds
to the shared corpus and the project's fixtures, into OUTDIR:

  gradient.cdr    301 x 203, 24 bits: no two rows or columns alike, so a
                  picture turned or mirrored anywhere shows
  cut-rows.cdr    64 x 40, 24 bits, only 10 rows stored: cut short
  too-large.cdr   6000 x 15000, 24 bits claimed (over the default pixel
                  limit), a few rows stored
  not-riff.cdr, wave.cdr, empty.cdr, short.cdr: not drawings at all

With --large N it writes large.cdr instead: N x N, 8 bits (rows of 24-bit
pixels are taken up to 6826 pixels), for timing.

usage: make_drawings.py OUTDIR [--large N]
"""
import os
import struct
import sys


def drawing(width, height, rows, bits=24, palette=b''):
    """A minimal drawing around a preview of which `rows` (bytes, bottom row
    first) are stored."""
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, 0, 3780, 3780, len(palette) // 4, 0)
    body = header + palette + rows
    disp = struct.pack('<I', len(body)) + body
    out = bytearray(b'RIFF\0\0\0\0CDR9vrsn' + struct.pack('<IH', 2, 900))
    out += b'DISP' + struct.pack('<I', len(disp)) + disp
    if len(out) % 2:
        out += b'\0'
    struct.pack_into('<I', out, 4, len(out) - 8)
    return bytes(out)


def rows_of(width, height, stored):
    """Bottom row first, each padded to 4 bytes; pixels (blue, green, red)
    vary with both coordinates."""
    pad = bytes((-width * 3) % 4)
    out = bytearray()
    for y in range(height - 1, height - 1 - stored, -1):
        row = bytearray()
        for x in range(width):
            row += bytes(((x * 7 + y) & 255, (y * 5) & 255, (x * 3 + y * 11) & 255))
        out += row + pad
    return bytes(out)


def large(width):
    """N x N palette indices built from a few distinct rows, fast to write."""
    pad = bytes((-width) % 4)
    patterns = [bytes((x + k * 37) & 255 for x in range(width)) + pad for k in range(16)]
    return b''.join(patterns[y % 16] for y in range(width))


PALETTE = b''.join(bytes((i, (i * 7) & 255, 255 - i, 0)) for i in range(256))


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != '--large'):
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)

    def write(name, data):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)

    if len(argv) == 4:
        n = int(argv[3])
        write('large.cdr', drawing(n, n, large(n), bits=8, palette=PALETTE))
        return 0
    write('gradient.cdr', drawing(301, 203, rows_of(301, 203, 203)))
    write('cut-rows.cdr', drawing(64, 40, rows_of(64, 40, 10)))
    write('too-large.cdr', drawing(6000, 15000, rows_of(6000, 15000, 2)))
    write('not-riff.cdr', b'this is a text file, not a drawing\n')
    write('wave.cdr', b'RIFF' + struct.pack('<I', 28) + b'WAVEfmt ' + bytes(20))
    write('empty.cdr', b'')
    write('short.cdr', b'RIFF\x10')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

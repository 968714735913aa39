#!/usr/bin/env python3
"""A drawing with a large preview, for the exe's tests and timings.

pictures.py large OUT WIDTH HEIGHT [SCENE.ppm]
                                    writes a drawing with a 24-bit preview of
                                    WIDTH x HEIGHT: the scene enlarged, or
                                    bands, with a little grain
"""
import random
import struct
import sys


def read_ppm(path):
    data = open(path, 'rb').read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), int(fields[2]), data[at + 1:]


def large(out_path, width, height, scene=None):
    """A picture to time: the scene (a PPM) enlarged with a little grain,
    or, without one, bands with grain."""
    stride = (width * 3 + 3) // 4 * 4
    grain = random.Random(width * height)
    if scene:
        sw, sh, rgb = read_ppm(scene)
        rows = []
        for y in range(sh):
            line = rgb[y * sw * 3:(y + 1) * sw * 3]
            rows.append(bytes(line[(x * sw // width) * 3 + c] for x in range(width) for c in range(3)))
        source = lambda y: rows[(height - 1 - y) * sh // height]
    else:
        band = bytes((x * 7 // 5 + (x * x) % 13) & 255 for x in range(width * 3))
        source = lambda y: band
    noise = [bytes(grain.randrange(3) for _ in range(width * 3 + 64)) for _ in range(31)]
    pixels = bytearray()
    for row in range(height):  # bottom row first
        line, n, shift = source(row), noise[row % 31], (row * 7) % 61
        grained = (int.from_bytes(line, 'big') | int.from_bytes(n[shift:shift + width * 3], 'big'))
        pixels += grained.to_bytes(width * 3, 'big') + bytes(stride - width * 3)
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    dib = header + pixels
    disp = struct.pack('<I', len(dib)) + dib
    out = bytearray(b'RIFF\0\0\0\0CDR9vrsn' + struct.pack('<IH', 2, 900))
    out += b'DISP' + struct.pack('<I', len(disp)) + disp
    if len(out) % 2:
        out += b'\0'
    struct.pack_into('<I', out, 4, len(out) - 8)
    with open(out_path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    large(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] if len(sys.argv) > 5 else None)

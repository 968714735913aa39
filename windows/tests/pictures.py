#!/usr/bin/env python3
"""A drawing with a large preview, for the exe's tests and timings.

pictures.py large OUT WIDTH HEIGHT [SCENE.ppm]
                                    writes a drawing with a 24-bit preview of
                                    WIDTH x HEIGHT: the scene enlarged, or
                                    bands, with a little grain
"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures"))
import cdr_drawings  # noqa: E402


def large(out_path, width, height, scene=None):
    """A picture to time: the scene (a PPM) enlarged with a little grain,
    or, without one, bands with grain."""
    stride = (width * 3 + 3) // 4 * 4
    grain = random.Random(width * height)
    if scene:
        sw, sh, rgb = cdr_drawings.read_ppm(scene)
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
    header = cdr_drawings.info_header(width, height, 24)
    out = cdr_drawings.drawing(header + bytes(pixels), tail=False)
    with open(out_path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    large(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] if len(sys.argv) > 5 else None)

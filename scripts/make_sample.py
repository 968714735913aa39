#!/usr/bin/env python3
"""Writes examples/sample.cdr: a drawing whose preview is a 320 x 240, 8-bit
picture of a landscape (sky gradient, sun, hills, a house and strokes)."""
import math
import os
import sys

# The project's one writer of drawings.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'fixtures'))
import cdr_drawings  # noqa: E402

W, H = 320, 240


def palette():
    # A 6 x 6 x 6 colour cube, then 40 greys.
    entries = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    entries += [(round(i * 255 / 39),) * 3 for i in range(40)]
    return entries


def cube_index(r, g, b):
    return (round(r / 51) * 36) + (round(g / 51) * 6) + round(b / 51)


def colour_at(x, y):
    """The scene, top row y = 0."""
    # Sun
    if (x - 250) ** 2 + (y - 50) ** 2 < 28 ** 2:
        return (255, 230, 60)
    # House body and roof
    if 60 <= x < 140 and 140 <= y < 200:
        if 90 <= x < 110 and 165 <= y < 200:
            return (100, 60, 30)
        return (220, 200, 170)
    if 50 <= x < 150 and 100 <= y < 140 and abs(x - 100) < (y - 100) * 1.25:
        return (170, 40, 40)
    # Hills
    hill = 170 + 20 * math.sin(x / 40.0) + 10 * math.sin(x / 13.0)
    if y > hill:
        shade = int(60 + 80 * (y - hill) / (H - hill + 1))
        return (30, min(255, 100 + shade), 40)
    # A stroke across the sky
    if abs(y - (80 + 0.2 * x)) < 1.5 and x < 200:
        return (0, 0, 0)
    # Sky gradient
    t = y / 170.0
    return (int(90 + 100 * t), int(150 + 80 * t), 255)


def main(out_path):
    stride = (W + 3) // 4 * 4
    pixels = bytearray()
    for row in range(H):  # bottom row first
        y = H - 1 - row
        line = bytes(cube_index(*colour_at(x, y)) for x in range(W))
        pixels += line + bytes(stride - W)
    header = cdr_drawings.info_header(W, H, 8, image_size=len(pixels))
    dib = header + cdr_drawings.stored_palette(palette()) + bytes(pixels)
    with open(out_path, 'wb') as f:
        f.write(cdr_drawings.drawing(dib))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'examples/sample.cdr')

#!/usr/bin/env python3
"""Helpers of the exe's tests.

pictures.py large OUT WIDTH HEIGHT [SCENE.ppm]
                                    writes a drawing with a 24-bit preview of
                                    WIDTH x HEIGHT: the scene enlarged, or
                                    bands, with a little grain
pictures.py rgb PICTURE             prints the SHA-256 of a PNG's pixels as
                                    8-bit RGB, its width and height: two PNGs
                                    with the same line hold the same pixels
"""
import hashlib
import random
import struct
import sys
import zlib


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


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def rgb(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit(f'{path}: not a PNG')
    at, idat, palette = 8, bytearray(), b''
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(data[at + 4:at + 8 + length]) != struct.unpack('>I', data[at + 8 + length:at + 12 + length])[0]:
            raise SystemExit(f'{path}: bad CRC in {kind}')
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
        elif kind == b'PLTE':
            palette = body
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    raw = zlib.decompress(bytes(idat))
    channels = 3 if colour == 2 else 1
    bpp = max(1, channels * depth // 8)
    line = (width * channels * depth + 7) // 8
    digest, above, pos = hashlib.sha256(), bytearray(line), 0
    for _ in range(height):
        filt, row = raw[pos], bytearray(raw[pos + 1:pos + 1 + line])
        pos += 1 + line
        for i in range(line):
            a = row[i - bpp] if i >= bpp else 0
            b = above[i]
            c = above[i - bpp] if i >= bpp else 0
            row[i] = (row[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[filt]) & 255
        above = row
        if colour == 2:
            digest.update(row)
            continue
        out = bytearray()
        for x in range(width):
            bit = x * depth
            index = (row[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
            out += palette[3 * index:3 * index + 3]
        digest.update(out)
    print(digest.hexdigest(), width, height)


if __name__ == '__main__':
    if sys.argv[1] == 'large':
        large(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] if len(sys.argv) > 5 else None)
    else:
        rgb(sys.argv[2])

// Small pictures with hand-made stored pixel data, for row-function tests.
#pragma once

#include "cdr_builder.h"

namespace cdrtest {

// A DIB of the given form whose stored pixel data is exactly pixels, with a
// full palette (or the three masks of a bit-field picture) before them.
inline Dib dibWithPixels(uint16_t bitCount, uint32_t compression, int32_t width, int32_t height,
                         Bytes pixels) {
    Dib dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = bitCount;
    dib.compression = compression;
    if (bitCount <= 8) dib.between = storedPalette(1 << bitCount);
    if (bitCount == 16) dib.between = Bytes{0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    dib.pixels = std::move(pixels);
    return dib;
}

// The drawing of such a DIB with nothing after the pixel data, so that the
// stream ends where the pixels do.
inline Bytes drawingEndingWithPixels(const Dib& dib) { return wrapDib(dibBytes(dib), false); }

}  // namespace cdrtest

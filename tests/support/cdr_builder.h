// Builds CDR drawings in memory: a 22-byte RIFF start, "DISP" at bytes 22
// to 25, 8 more bytes, the preview DIB at byte 34, then a little drawing data.
#pragma once

#include <cstdint>
#include <vector>

namespace cdrtest {

using Bytes = std::vector<uint8_t>;

struct Dib {
    uint32_t headerSize = 40;   // 40, 108 or 12 (core); other values pass through
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 8;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    Bytes between;   // palette and masks, as stored after the header
    Bytes pixels;    // stored pixel data
};

// The header alone, headerSize bytes (core form: 12 bytes).
Bytes dibHeader(const Dib& dib);
// Header, then between, then pixels.
Bytes dibBytes(const Dib& dib);
// A CDR drawing whose preview is dib; tail adds drawing data after it.
Bytes cdrFile(const Dib& dib, bool tail = true);
// A CDR drawing around raw DIB bytes.
Bytes wrapDib(const Bytes& dibData, bool tail = true);

// A palette of n entries of 4 bytes (blue, green, red, 0), entry i made of
// red = i, green = 255 - i, blue = i * 7 (each taken modulo 256), unless
// given explicitly by colours (red, green, blue triples).
Bytes storedPalette(int n, int entryBytes = 4);
Bytes storedPaletteOf(const std::vector<uint32_t>& rgb, int entryBytes = 4);

// One row of indices (one byte a pixel) packed at bits per pixel, the
// leftmost pixel in the highest bits.
Bytes packIndices(const Bytes& indices, int bits);

// Stored rows: each row of rowBytes bytes padded with padByte to a multiple of 4.
Bytes padRows(const std::vector<Bytes>& rows, uint8_t padByte = 0);

// A typical picture of each stored form, w x h, with its stored rows made
// from a deterministic pattern. RLE forms are encoded from that pattern.
enum class Form { Pal1, Pal4, Pal8, Rgb24, Rgb565, Rle8, Rle4 };
Dib patternPicture(Form form, int32_t width, int32_t height);
const char* formName(Form form);

// The picture those stored rows hold, as the pattern defines it: the index
// of stored pixel (x, y) (y counts stored rows, bottom row first) in a
// palette of n entries, and the colour of that pixel in form as 0xRRGGBB
// (palette entries looked up; 5-6-5 fields widened to 8 bits as
// f * 255 / 31 or / 63, rounded down).
uint8_t patternIndex(int32_t x, int32_t y, int n);
uint32_t patternColour(Form form, int32_t x, int32_t y);
// Entry i of storedPalette(), as 0xRRGGBB.
uint32_t storedPaletteColour(int i);
inline constexpr Form kAllForms[] = {Form::Pal1, Form::Pal4, Form::Pal8, Form::Rgb24,
                                     Form::Rgb565, Form::Rle8, Form::Rle4};

// The drawing of the whole-road example: an uncompressed 8-bit preview of
// 16 x 8 pixels (stored row y holds y * 16 + x) whose header says 16 colours
// are used; the drawing goes on 1024 bytes past the pixels, so all 256
// palette entries are read, the later ones from the bytes after the 16.
Bytes roadDrawing();

// Encoders of the published run-length forms, for rows of indices (one
// byte a pixel). Each row ends with 0,0; the picture with 0,1.
Bytes encodeRle8(const std::vector<Bytes>& rows);
Bytes encodeRle4(const std::vector<Bytes>& rows);

}  // namespace cdrtest

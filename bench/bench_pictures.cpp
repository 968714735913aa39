/*
 * Draws a picture in memory, natural or noise, in one of the stored forms and wraps the same DIB
 * bytes twice, as a drawing for the reader and as a BMP file for the other decoders. Rows of
 * palette indices or packed colours go through padding or run-length coding into a DIB that also
 * carries the masks or palette its form needs. Natural rows depend on position alone; noise rows
 * share one generator, so they must be made in order to repeat.
 */
#include "bench_pictures.h"

#include <algorithm>

namespace cdrbench {
namespace {

struct Rgb {
    uint8_t r, g, b;
};

// A deterministic generator of uniform bytes.
class Noise {
public:
    // The seed must not be 0: the shifts and xors would then give 0 for ever.
    explicit Noise(uint64_t seed) : state_(seed) {}
    uint8_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint8_t>(state_ >> 24);
    }

private:
    uint64_t state_;
};

// The scene, in 0..levels-1 shading steps plus a shape colour: a diagonal
// gradient with rectangles and discs on a grid and thin diagonal strokes.
// Returns -1 where the gradient shows, else the shape's colour number.
int shapeAt(int64_t x, int64_t y, int64_t w, int64_t h) {
    // Tested first, so strokes cross the shapes. Adding 4 * h keeps the second sum positive, as y
    // stays below h.
    if ((x + 2 * y) % 97 < 2 || (3 * x - y + 4 * h) % 211 == 0) return 0;  // strokes
    // About six cells fit across, but a cell keeps at least 8 pixels in narrow pictures. A width
    // of 256 gives cells of 42 and discs of radius below 14.
    const int64_t cell = w / 6 > 8 ? w / 6 : 8;
    const int64_t cx = x / cell, cy = y / cell;
    const int64_t dx = x % cell - cell / 2, dy = y % cell - cell / 2;
    const int kind = static_cast<int>((cx + cy) % 3);
    if (kind == 0 && dx * dx + dy * dy < cell * cell / 9) return 1 + static_cast<int>((cx * 7 + cy * 3) % 13);
    if (kind == 1 && dx > -cell / 3 && dx < cell / 4 && dy > -cell / 4 && dy < cell / 3) {
        return 1 + static_cast<int>((cx * 5 + cy * 11) % 13);
    }
    return -1;
}

uint8_t naturalIndex(int64_t x, int64_t y, int64_t w, int64_t h, int n) {
    const int shape = shapeAt(x, y, w, h);
    if (shape >= 0) return static_cast<uint8_t>((shape * 37 + 3) % n);
    const int64_t levels = n < 40 ? n : 40;
    // With 256 colours the sum stays below 60; with 16 it can reach 15 + 7 = 22, which the
    // remainder wraps to 6.
    return static_cast<uint8_t>((x * levels / w + y * levels / (2 * h)) % n);
}

Rgb naturalColour(int64_t x, int64_t y, int64_t w, int64_t h) {
    const int shape = shapeAt(x, y, w, h);
    if (shape >= 0) {
        // The casts keep the low 8 bits: shape 13 gives 689 for red, stored as 177. Blue cannot go
        // negative, as 200 - 13 * 11 is 57.
        return {static_cast<uint8_t>(shape * 53), static_cast<uint8_t>(shape * 97), static_cast<uint8_t>(200 - shape * 11)};
    }
    return {static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h),
            static_cast<uint8_t>((x + y) * 255 / (w + h))};
}

int coloursOf(Form form) {
    switch (form) {
        case Form::Pal1: return 2;
        case Form::Pal4: case Form::Rle4: return 16;
        default: return 256;
    }
}

}  // namespace

int bitsOfRow(Form form) {
    switch (form) {
        case Form::Pal1: return 1;
        case Form::Pal4: case Form::Rle4: return 4;
        case Form::Rgb565: return 16;
        case Form::Rgb24: return 24;
        default: return 8;
    }
}

bool isUncompressed(Form form) {
    return form == Form::Pal1 || form == Form::Pal4 || form == Form::Pal8 || form == Form::Rgb24;
}

namespace {

// One row of indices, one byte a pixel.
Bytes indexRow(Content content, Noise& noise, int32_t y, int32_t w, int32_t h, int n) {
    Bytes row(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x) {
        // n is 2, 16 or 256 and divides 256, so the remainder leaves the noise uniform.
        row[x] = content == Content::Noise ? static_cast<uint8_t>(noise.next() % n) : naturalIndex(x, y, w, h, n);
    }
    return row;
}

Bytes colourRow(Form form, Content content, Noise& noise, int32_t y, int32_t w, int32_t h) {
    Bytes row;
    row.reserve(static_cast<size_t>(w) * 3);
    for (int32_t x = 0; x < w; ++x) {
        // Braces fix the order of the three calls, red first, so the noise does not depend on the
        // compiler.
        const Rgb c = content == Content::Noise ? Rgb{noise.next(), noise.next(), noise.next()}
                                                : naturalColour(x, y, w, h);
        if (form == Form::Rgb24) {
            row.insert(row.end(), {c.b, c.g, c.r});
        } else {
            // Drops the low bits and packs red on top: 255, 128, 8 gives 31 << 11 | 32 << 5 | 1 =
            // 0xFC01, stored as 01 FC.
            const uint32_t v = (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3);
            row.insert(row.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
        }
    }
    return row;
}

Bytes storedPixels(Form form, Content content, int32_t w, int32_t h) {
    Noise noise(0x9E3779B97F4A7C15ull + static_cast<uint64_t>(form));
    std::vector<Bytes> rows;
    rows.reserve(static_cast<size_t>(h));
    const int n = coloursOf(form);
    for (int32_t y = 0; y < h; ++y) {
        if (form == Form::Rgb24 || form == Form::Rgb565) {
            rows.push_back(colourRow(form, content, noise, y, w, h));
            continue;
        }
        Bytes indices = indexRow(content, noise, y, w, h, n);
        // The run-length forms keep one index a byte here, since the encoders below are given
        // unpacked rows.
        const bool packed = form == Form::Pal1 || form == Form::Pal4;
        rows.push_back(packed ? cdrtest::packIndices(indices, bitsOfRow(form)) : std::move(indices));
    }
    if (form == Form::Rle8) return cdrtest::encodeRle8(rows);
    if (form == Form::Rle4) return cdrtest::encodeRle4(rows);
    return cdrtest::padRows(rows);
}

cdrtest::Dib dibOf(Form form, Content content, int32_t w, int32_t h) {
    cdrtest::Dib dib;
    dib.width = w;
    dib.height = h;
    dib.bitCount = static_cast<uint16_t>(bitsOfRow(form));
    // The BMP header's codes: 1 and 2 for 8- and 4-bit run lengths, 3 for bit fields, 0 for plain
    // rows.
    dib.compression = form == Form::Rle8 ? 1 : form == Form::Rle4 ? 2 : form == Form::Rgb565 ? 3 : 0;
    if (form == Form::Rgb565) {
        for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) {
            for (int i = 0; i < 4; ++i) dib.between.push_back(static_cast<uint8_t>(mask >> (8 * i)));
        }
    } else if (form != Form::Rgb24) {
        dib.between = cdrtest::storedPalette(coloursOf(form));
    }
    dib.pixels = storedPixels(form, content, w, h);
    return dib;
}

void put32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::string BenchPicture::name() const {
    return std::string(cdrtest::formName(form)) + "/" + contentName(content) + "/" + sizeName(size);
}

const char* contentName(Content content) { return content == Content::Natural ? "natural" : "noise"; }
const char* sizeName(Size size) { return size == Size::Preview ? "256x256" : "large"; }

void pictureSize(Form form, Size size, int32_t* width, int32_t* height) {
    *width = 256;
    *height = 256;
    if (size == Size::Preview) return;
    switch (form) {
        case Form::Pal1: *width = 16384; *height = 8192; break;  // 2 KiB rows, 16 MiB
        case Form::Pal4: case Form::Rle4: *width = 8192; *height = 4096; break;
        default: *width = 4096; *height = 4096; break;
    }
}

BenchPicture makePictureOfSize(Form form, Content content, int32_t width, int32_t height) {
    const cdrtest::Dib dib = dibOf(form, content, width, height);
    const Bytes dibData = cdrtest::dibBytes(dib);
    // Marked Preview whatever the dimensions; makePicture sets the requested size afterwards.
    BenchPicture p{form, content, Size::Preview, width, height, cdrtest::wrapDib(dibData, true), {}};
    // The pixels come last in the DIB, so what precedes them is the total less their size.
    p.bmp = bmpFile(dibData, static_cast<uint32_t>(dibData.size() - dib.pixels.size()));
    return p;
}

BenchPicture makePicture(Form form, Content content, Size size) {
    int32_t w = 0, h = 0;
    pictureSize(form, size, &w, &h);
    BenchPicture p = makePictureOfSize(form, content, w, h);
    p.size = size;
    return p;
}

Bytes bmpFile(const Bytes& dib, uint32_t headerAndTablesBytes) {
    // The 14 bytes are the BMP file header; its reserved bytes 6 to 9 stay zero. With 1064 bytes
    // of DIB header and palette, the pixel offset at byte 10 becomes 1078.
    Bytes out(14 + dib.size(), 0);
    std::copy(dib.begin(), dib.end(), out.begin() + 14);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, static_cast<uint32_t>(14 + dib.size()));
    put32(out, 10, 14 + headerAndTablesBytes);
    return out;
}

}  // namespace cdrbench

/*
 * Builds whole drawings in memory, each with a bitmap as its preview, and computes the colours
 * they should show. patternPicture fills a Dib with palette or masks and with rows that are plain
 * or run-length coded; dibBytes puts the header in front, and wrapDib sets the result into a RIFF
 * file. Between these steps a caller may change fields of the Dib, and nothing here checks them
 * against each other, so inconsistent files can be made on purpose. Rows are numbered in stored
 * order, from the bottom up for a positive height. patternColour repeats the pixel formulas of
 * storedRow, so the two must change together.
 */
#include "cdr_builder.h"

#include <algorithm>

namespace cdrtest {
namespace {

// Low byte first, and bits above the sixteenth are dropped. The two bytes must already exist, as
// nothing is appended.
void put16(Bytes& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The whole value can go to the first call because put16 keeps only its low half. 3780, or 0x0EC4,
// becomes C4 0E 00 00.
void put32(Bytes& out, size_t at, uint32_t v) {
    put16(out, at, v);
    put16(out, at + 2, v >> 16);
}

void appendText(Bytes& out, const char* text) {
    while (*text != 0) out.push_back(static_cast<uint8_t>(*text++));
}

void append32(Bytes& out, uint32_t v) {
    out.resize(out.size() + 4);
    put32(out, out.size() - 4, v);
}

// One byte per pixel whatever the form's depth, which is what both packIndices and the run-length
// encoders start from.
Bytes indexRow(int32_t width, int32_t y, int n) {
    Bytes row(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) row[x] = patternIndex(x, y, n);
    return row;
}

// Returns a row without its padding, which padRows adds. Run-length forms give an empty row here,
// since patternPicture encodes their indices itself.
Bytes storedRow(Form form, int32_t width, int32_t y) {
    switch (form) {
        case Form::Pal1: return packIndices(indexRow(width, y, 2), 1);
        case Form::Pal4: return packIndices(indexRow(width, y, 16), 4);
        case Form::Pal8: return indexRow(width, y, 256);
        case Form::Rgb24: {
            Bytes row;
            for (int32_t x = 0; x < width; ++x) {
                row.push_back(static_cast<uint8_t>(x * 5 + y));       // blue
                row.push_back(static_cast<uint8_t>(y * 7));           // green
                row.push_back(static_cast<uint8_t>(255 - x - y * 3)); // red
            }
            return row;
        }
        case Form::Rgb565: {
            Bytes row;
            for (int32_t x = 0; x < width; ++x) {
                // The casts keep the low bits, so the pattern wraps instead of overflowing its
                // field. patternColour computes this same value and then takes it apart.
                const uint32_t v = static_cast<uint32_t>(x * 37 + y * 101 + x * y) & 0xFFFF;
                row.push_back(static_cast<uint8_t>(v));
                row.push_back(static_cast<uint8_t>(v >> 8));
            }
            return row;
        }
        default: return {};
    }
}

// Splits a row into stretches: runs of one value (length >= 3, or any run
// when literals would be too short) and literal stretches.
template <typename EmitRun, typename EmitLiteral>
void splitRow(const Bytes& row, EmitRun emitRun, EmitLiteral emitLiteral) {
    // Each pass moves x on by at least one. If no run of three starts at x, the literal loop
    // cannot stop at its first pixel either, so lit is at least 1. Both lengths stop at 255
    // because a count is a single byte.
    size_t x = 0;
    while (x < row.size()) {
        size_t run = 1;
        while (x + run < row.size() && row[x + run] == row[x] && run < 255) ++run;
        if (run >= 3) {
            emitRun(run, row[x]);
            x += run;
            continue;
        }
        size_t lit = 0;
        while (x + lit < row.size() && lit < 255) {
            size_t ahead = 1;
            while (x + lit + ahead < row.size() && row[x + lit + ahead] == row[x + lit] && ahead < 3) ++ahead;
            // A literal ends where three equal pixels begin, so that they become a run on the next
            // pass.
            if (ahead >= 3) break;
            ++lit;
        }
        // A literal of one or two pixels cannot be written: after a 0, the counts 1 and 2 mean end
        // of picture and jump. Such pixels go out as runs of one, so 7 7 9 9 9 becomes 1 7, 1 7, 3
        // 9.
        if (lit < 3) {
            for (size_t i = 0; i < lit; ++i) emitRun(1, row[x + i]);
        } else {
            emitLiteral(x, lit);
        }
        x += lit;
    }
}

// 0 0 ends a row and 0 1 the picture. The last row gets only the second, so the code for the
// picture's end always replaces a row's end.
void endRows(Bytes& out, size_t y, size_t rows) {
    out.push_back(0);
    out.push_back(y + 1 == rows ? 1 : 0);
}

}  // namespace

uint8_t patternIndex(int32_t x, int32_t y, int n) {
    // Bands five pixels wide and three rows high, with single pixels one index higher wherever x +
    // 2y is a multiple of 11. This gives the encoders both runs and interruptions. At (5, 3) with
    // 16 colours the band is 2 and 5 + 6 is 11, so the index is 3. The results stay below n.
    const int v = (x / 5 + y / 3) % n;
    return static_cast<uint8_t>((x + 2 * y) % 11 == 0 ? (v + 1) % n : v);
}

// As 0xRRGGBB; entry 3 is red 3, green 252, blue 21. Red equals the index, so no two of the 256
// entries are alike and a wrong index shows as a wrong colour.
uint32_t storedPaletteColour(int i) {
    const uint32_t r = static_cast<uint32_t>(i) & 255;
    const uint32_t g = static_cast<uint32_t>(255 - i) & 255;
    const uint32_t b = static_cast<uint32_t>(i * 7) & 255;
    return r << 16 | g << 8 | b;
}

uint32_t patternColour(Form form, int32_t x, int32_t y) {
    switch (form) {
        case Form::Pal1: return patternIndex(x, y, 2) == 0 ? 0x000000 : 0xFFFFFF;
        case Form::Pal4:
        case Form::Rle4: return storedPaletteColour(patternIndex(x, y, 16));
        case Form::Pal8:
        case Form::Rle8: return storedPaletteColour(patternIndex(x, y, 256));
        case Form::Rgb24: {
            const uint32_t r = static_cast<uint32_t>(255 - x - y * 3) & 255;
            const uint32_t g = static_cast<uint32_t>(y * 7) & 255;
            const uint32_t b = static_cast<uint32_t>(x * 5 + y) & 255;
            return r << 16 | g << 8 | b;
        }
        case Form::Rgb565: {
            const uint32_t v = static_cast<uint32_t>(x * 37 + y * 101 + x * y) & 0xFFFF;
            // Each field widened to 8 bits: f * 255 / max, rounded down.
            const uint32_t r = (v >> 11) * 255 / 31;
            // Green has six bits, so its largest value is 63 and not 31: a stored 32 gives 129 and
            // 63 gives 255.
            const uint32_t g = ((v >> 5) & 63) * 255 / 63;
            const uint32_t b = (v & 31) * 255 / 31;
            return r << 16 | g << 8 | b;
        }
    }
    return 0;
}

Bytes packIndices(const Bytes& indices, int bits) {
    // Rounded up to whole bytes: 13 pixels at 4 bits are 52 bits and take 7 bytes, the last half
    // byte staying zero.
    Bytes out((indices.size() * bits + 7) / 8, 0);
    for (size_t x = 0; x < indices.size(); ++x) {
        const size_t bit = x * bits;
        // The first pixel takes the highest bits: at 1 bit, pixel 9 goes into byte 1 shifted by 6.
        // Indices must fit in bits, or they would spill into the neighbouring pixel.
        out[bit / 8] |= static_cast<uint8_t>(indices[x] << (8 - bits - bit % 8));
    }
    return out;
}

Bytes dibHeader(const Dib& dib) {
    // The 12-byte header has 16-bit width and height and no fields for compression or colours
    // used, so those settings of the Dib are not written.
    if (dib.headerSize == 12) {
        Bytes h(12, 0);
        put32(h, 0, 12);
        put16(h, 4, static_cast<uint32_t>(dib.width));
        put16(h, 6, static_cast<uint32_t>(dib.height));
        put16(h, 8, 1);
        put16(h, 10, dib.bitCount);
        return h;
    }
    // The header takes its stated size, up to a bound: a hostile size field
    // of gigabytes is written as it stands on a header of 40 bytes.
    constexpr uint32_t kLargestLaidOut = 4096;
    // Below 36 bytes the last field written would not fit, so such sizes too get a 40-byte header
    // that merely states them.
    const bool laidOut = dib.headerSize >= 36 && dib.headerSize <= kLargestLaidOut;
    Bytes h(laidOut ? std::max<size_t>(dib.headerSize, 40) : 40, 0);
    put32(h, 0, dib.headerSize);
    put32(h, 4, static_cast<uint32_t>(dib.width));
    // A negative height is stored as its two's complement: -64 becomes 0xFFFFFFC0.
    put32(h, 8, static_cast<uint32_t>(dib.height));
    put16(h, 12, 1);
    put16(h, 14, dib.bitCount);
    put32(h, 16, dib.compression);
    put32(h, 20, static_cast<uint32_t>(dib.pixels.size()));
    put32(h, 24, 3780);
    put32(h, 28, 3780);
    put32(h, 32, dib.coloursUsed);
    // The buffer starts at 40 bytes or more so that every write above lands inside it; a stated
    // size of 36 to 39 is trimmed only afterwards.
    if (laidOut && dib.headerSize < h.size()) h.resize(dib.headerSize);
    return h;
}

Bytes dibBytes(const Dib& dib) {
    Bytes out = dibHeader(dib);
    out.insert(out.end(), dib.between.begin(), dib.between.end());
    out.insert(out.end(), dib.pixels.begin(), dib.pixels.end());
    return out;
}

Bytes wrapDib(const Bytes& dibData, bool tail) {
    Bytes out;
    appendText(out, "RIFF");
    append32(out, 0);  // size, set below
    appendText(out, "CDR9vrsn");
    append32(out, 2);
    out.push_back(0x84);  // version 900
    out.push_back(0x03);
    appendText(out, "DISP");
    // The chunk's size counts the four bytes of the second size field as well as the bitmap.
    append32(out, static_cast<uint32_t>(dibData.size() + 4));
    append32(out, static_cast<uint32_t>(dibData.size()));
    out.insert(out.end(), dibData.begin(), dibData.end());
    // RIFF chunks start at even offsets. The padding byte is not part of the size already written.
    if (out.size() % 2 != 0) out.push_back(0);
    if (tail) {
        appendText(out, "LIST");
        // 64 is the four letters of the list's type plus the 60 bytes after them.
        append32(out, 64);
        appendText(out, "doc ");
        for (int i = 0; i < 60; ++i) out.push_back(static_cast<uint8_t>(i));
    }
    // Must come last, as it needs the final length; the size leaves out the first eight bytes.
    put32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

Bytes cdrFile(const Dib& dib, bool tail) { return wrapDib(dibBytes(dib), tail); }

Bytes storedPalette(int n, int entryBytes) {
    std::vector<uint32_t> rgb;
    for (int i = 0; i < n; ++i) rgb.push_back(storedPaletteColour(i));
    return storedPaletteOf(rgb, entryBytes);
}

Bytes storedPaletteOf(const std::vector<uint32_t>& rgb, int entryBytes) {
    Bytes out;
    for (uint32_t c : rgb) {
        out.push_back(static_cast<uint8_t>(c));        // blue
        out.push_back(static_cast<uint8_t>(c >> 8));   // green
        out.push_back(static_cast<uint8_t>(c >> 16));  // red
        // Entries are four bytes with a zero at the end, or three bytes as the 12-byte header's
        // palettes have them.
        if (entryBytes == 4) out.push_back(0);
    }
    return out;
}

// Padding by the total length works because each row starts at a multiple of four: 13 bytes grow
// to 16, and the next row starts there.
Bytes padRows(const std::vector<Bytes>& rows, uint8_t padByte) {
    Bytes out;
    for (const Bytes& row : rows) {
        out.insert(out.end(), row.begin(), row.end());
        while (out.size() % 4 != 0) out.push_back(padByte);
    }
    return out;
}

Bytes encodeRle8(const std::vector<Bytes>& rows) {
    Bytes out;
    for (size_t y = 0; y < rows.size(); ++y) {
        const Bytes& row = rows[y];
        splitRow(
            row,
            [&](size_t n, uint8_t v) { out.push_back(static_cast<uint8_t>(n)); out.push_back(v); },
            [&](size_t at, size_t n) {
                out.push_back(0);
                out.push_back(static_cast<uint8_t>(n));
                out.insert(out.end(), row.begin() + static_cast<long>(at), row.begin() + static_cast<long>(at + n));
                // A literal takes an even number of bytes, so 2 3 2 is written as 0 3 2 3 2 0.
                if (n % 2 != 0) out.push_back(0);
            });
        endRows(out, y, rows.size());
    }
    return out;
}

Bytes encodeRle4(const std::vector<Bytes>& rows) {
    Bytes out;
    for (size_t y = 0; y < rows.size(); ++y) {
        const Bytes& row = rows[y];
        splitRow(
            row,
            [&](size_t n, uint8_t v) { out.push_back(static_cast<uint8_t>(n)); out.push_back(static_cast<uint8_t>(v << 4 | v)); },
            [&](size_t at, size_t n) {
                out.push_back(0);
                out.push_back(static_cast<uint8_t>(n));
                // The count is in pixels but the padding goes by bytes: five pixels pack into
                // three bytes and get one more, while seven pack into four and get none.
                Bytes packed((n + 1) / 2, 0);
                for (size_t i = 0; i < n; ++i) packed[i / 2] |= static_cast<uint8_t>(row[at + i] << (i % 2 == 0 ? 4 : 0));
                out.insert(out.end(), packed.begin(), packed.end());
                if (packed.size() % 2 != 0) out.push_back(0);
            });
        endRows(out, y, rows.size());
    }
    return out;
}

Dib patternPicture(Form form, int32_t width, int32_t height) {
    Dib dib;
    dib.width = width;
    dib.height = height;
    std::vector<Bytes> rows;
    switch (form) {
        case Form::Pal1: dib.bitCount = 1; dib.between = storedPaletteOf({0x000000, 0xFFFFFF}); break;
        case Form::Pal4: dib.bitCount = 4; dib.between = storedPalette(16); break;
        case Form::Pal8: dib.bitCount = 8; dib.between = storedPalette(256); break;
        case Form::Rgb24: dib.bitCount = 24; break;
        case Form::Rgb565:
            dib.bitCount = 16;
            dib.compression = 3;
            // The masks for red, green and blue stand where a palette would, four bytes each with
            // the low byte first, so 0xF800 is 00 F8 00 00.
            for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) {
                for (int i = 0; i < 4; ++i) dib.between.push_back(static_cast<uint8_t>(mask >> (8 * i)));
            }
            break;
        case Form::Rle8: dib.bitCount = 8; dib.compression = 1; dib.between = storedPalette(256); break;
        case Form::Rle4: dib.bitCount = 4; dib.compression = 2; dib.between = storedPalette(16); break;
    }
    if (form == Form::Rle8 || form == Form::Rle4) {
        const int n = form == Form::Rle8 ? 256 : 16;
        for (int32_t y = 0; y < height; ++y) rows.push_back(indexRow(width, y, n));
        dib.pixels = form == Form::Rle8 ? encodeRle8(rows) : encodeRle4(rows);
        return dib;
    }
    for (int32_t y = 0; y < height; ++y) rows.push_back(storedRow(form, width, y));
    dib.pixels = padRows(rows);
    return dib;
}

Bytes roadDrawing() {
    Dib dib;
    dib.width = 16;
    dib.height = 8;
    dib.bitCount = 8;
    dib.coloursUsed = 16;
    dib.between = storedPalette(16);
    std::vector<Bytes> rows;
    for (int y = 0; y < 8; ++y) {
        Bytes row;
        // Indices run from 0 to 127 but the palette has 16 entries, so from the second row on the
        // pixels point past its end.
        for (int x = 0; x < 16; ++x) row.push_back(static_cast<uint8_t>(y * 16 + x));
        rows.push_back(row);
    }
    dib.pixels = padRows(rows);
    Bytes file = cdrFile(dib);
    // Added after the RIFF size was set, so these 1,024 bytes lie beyond the end the file states
    // for itself.
    file.resize(file.size() + 1024, 0x5A);
    return file;
}

const char* formName(Form form) {
    switch (form) {
        case Form::Pal1: return "pal1";
        case Form::Pal4: return "pal4";
        case Form::Pal8: return "pal8";
        case Form::Rgb24: return "rgb24";
        case Form::Rgb565: return "rgb565";
        case Form::Rle8: return "rle8";
        case Form::Rle4: return "rle4";
    }
    return "?";
}

}  // namespace cdrtest

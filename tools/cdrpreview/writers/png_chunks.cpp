/*
 * Builds the PNG container in memory around data compressed by the caller. pngStart gives the
 * signature and the leading chunks, and pngDataAround frames a zlib block that the caller writes
 * itself, so that block is never copied. Written in the order before, zlib data, after, the pieces
 * form the file; before may already hold pngStart's result, as it is only appended to.
 */
#include "png_chunks.h"

#include <zlib.h>

namespace cdrpreview {
namespace {

void appendBig32(std::vector<uint8_t>& out, uint32_t v) {
    // Most significant byte first, as PNG stores numbers: 3780 becomes 0, 0, 14, 196.
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

// zlib's crc32 takes at most 4 GiB a call.
uint32_t crcOf(uint32_t crc, const uint8_t* data, size_t n) {
    uLong c = crc;
    for (size_t done = 0; done < n;) {
        const size_t part = n - done < 0x40000000u ? n - done : 0x40000000u;
        // Each call continues from the last value, so the parts give the same CRC as one pass.
        c = crc32(c, data + done, static_cast<uInt>(part));
        done += part;
    }
    return static_cast<uint32_t>(c);
}

}  // namespace

void appendPngChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t n) {
    appendBig32(out, static_cast<uint32_t>(n));
    // Marks the type, just past the length: the CRC covers type and data but not the length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (n > 0) out.insert(out.end(), data, data + n);
    appendBig32(out, crcOf(0, out.data() + start, n + 4));
}

std::vector<uint8_t> pngStart(const PngHeader& h) {
    static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    std::vector<uint8_t> fields;
    appendBig32(fields, h.width);
    appendBig32(fields, h.height);
    fields.insert(fields.end(), {h.bitDepth, h.colourType, 0, 0, 0});
    appendPngChunk(out, "IHDR", fields.data(), fields.size());
    if (h.colourType == 3) appendPngChunk(out, "PLTE", h.palette, 3 * static_cast<size_t>(h.paletteEntries));
    if (h.pixelsPerMetre != 0) {
        // Emptied for reuse, or the IHDR fields would lead this chunk.
        fields.clear();
        appendBig32(fields, h.pixelsPerMetre);
        appendBig32(fields, h.pixelsPerMetre);
        fields.push_back(1);  // the unit is the metre
        appendPngChunk(out, "pHYs", fields.data(), fields.size());
    }
    return out;
}

void pngDataAround(const uint8_t* zlibData, size_t n, std::vector<uint8_t>& before, std::vector<uint8_t>& after) {
    static const uint8_t kType[4] = {'I', 'D', 'A', 'T'};
    appendBig32(before, static_cast<uint32_t>(n));
    before.insert(before.end(), kType, kType + 4);
    // The type's CRC seeds the data's, as if the two lay side by side in memory.
    appendBig32(after, crcOf(crcOf(0, kType, 4), zlibData, n));
    appendPngChunk(after, "IEND", nullptr, 0);
}

}  // namespace cdrpreview

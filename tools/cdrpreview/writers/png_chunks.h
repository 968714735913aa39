// The PNG container: the signature and chunks (length, type, data, CRC)
// around picture data deflated elsewhere. The tool's whole-thumbnail path
// and the PNG benchmark put their files together with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cdrpreview {

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 8;
    uint8_t colourType = 2;             // 2: RGB; 3: palette
    const uint8_t* palette = nullptr;   // red, green, blue an entry, for colour type 3
    uint32_t paletteEntries = 0;
    uint32_t pixelsPerMetre = 0;        // a pHYs chunk when not 0
};

// Appends one chunk of type (four letters) around n bytes of data.
void appendPngChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t n);

// The signature and the chunks before the picture data: IHDR, PLTE for a
// palette, pHYs when asked (deflate, adaptive filters, not interlaced).
std::vector<uint8_t> pngStart(const PngHeader& header);

// For zlib data of n bytes written straight from its own block: appends
// the IDAT chunk's length and type to before, and its CRC and the IEND
// chunk to after.
void pngDataAround(const uint8_t* zlibData, size_t n, std::vector<uint8_t>& before, std::vector<uint8_t>& after);

}  // namespace cdrpreview

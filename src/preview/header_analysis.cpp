#include "header_analysis.h"

#include "../base/little_endian.h"
#include "compression_codes.h"

// Bitmap header fields, from the header's start:
//   information (40) and version-4 (108) forms   core form (12)
//   +0  UINT32 header size                       +0  UINT32 header size
//   +4  INT32  width                             +4  UINT16 width
//   +8  INT32  height                            +6  UINT16 height
//   +14 UINT16 bits per pixel                    +10 UINT16 bits per pixel
//   +16 UINT32 compression
//   +32 UINT32 colours used, 0 for all
// The pixel data follows the palette: 4 bytes an entry (3 in the core form),
// then, for a 40-byte header with bit fields, three 4-byte masks.

namespace cdr {
namespace {

// Palette entries stored before the pixel data of a 40- or 108-byte header.
int64_t coloursBeforePixels(const uint8_t* header, int32_t size) {
    int64_t colours = readU32(header + 32);
    const uint8_t bits = header[14];
    if (colours == 0 && bits < 16) colours = int64_t{1} << bits;
    if (size == kInfoHeader && colours == 0 && header[16] == kBitFields && bits > 15) {
        colours = 3;  // the three masks that follow the header
    }
    return colours;
}

void readCoreFields(const uint8_t* header, int64_t headerPos, HeaderFacts* h) {
    h->width = readU16(header + 4);
    h->height = readU16(header + 6);
    h->bitCount = readU16(header + 10);
    h->compression = kNone;
    h->paletteEntryBytes = 3;
    const int64_t entries = h->bitCount == 24 || h->bitCount >= 32 ? 0 : int64_t{1} << h->bitCount;
    h->bitsOffset = headerPos + kCoreHeader + 3 * entries;
}

void readInfoFields(const uint8_t* header, int64_t headerPos, HeaderFacts* h) {
    h->width = readI32(header + 4);
    h->height = readI32(header + 8);
    h->bitCount = readU16(header + 14);
    h->compression = readU32(header + 16);
    h->paletteEntryBytes = 4;
    h->bitsOffset = headerPos + h->size + 4 * coloursBeforePixels(header, h->size);
}

}  // namespace

bool hasPreviewChunk(const uint8_t* start) {
    return start[22] == 'D' && start[23] == 'I' && start[24] == 'S' && start[25] == 'P';
}

int32_t takenHeaderSize(const uint8_t* header) {
    if (header[1] != 0 || header[2] != 0 || header[3] != 0) return 0;
    switch (header[0]) {
        case kInfoHeader:
        case kV4Header:
        case kCoreHeader:
            return header[0];
        default:
            return 0;
    }
}

HeaderVerdict analyseHeader(const uint8_t* header, int64_t headerPos, HeaderFacts* facts) {
    HeaderFacts& h = *facts;
    h = HeaderFacts{};
    h.size = takenHeaderSize(header);
    if (h.size == 0) return HeaderVerdict::NotABitmap;
    if (h.size == kCoreHeader) {
        readCoreFields(header, headerPos, &h);
    } else {
        readInfoFields(header, headerPos, &h);
    }
    if (h.compression > static_cast<uint32_t>(kBitFields)) return HeaderVerdict::FormNotTaken;
    switch (choosePixelForm(h.bitCount, static_cast<int32_t>(h.compression), h.width, &h.form)) {
        case FormChoice::Taken: break;
        case FormChoice::FormNotTaken: return HeaderVerdict::FormNotTaken;
        case FormChoice::RowTooLong: return HeaderVerdict::TooWide;
    }
    return h.bitsOffset > INT32_MAX ? HeaderVerdict::PixelsTooFar : HeaderVerdict::Accepted;
}

}  // namespace cdr

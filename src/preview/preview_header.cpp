#include "preview_header.h"

#include "../reader/little_endian.h"
#include "pixel_forms.h"
#include "stream_read.h"

// The drawing's start as the reader uses it:
//   +0..21   not examined
//   +22..25  "DISP"
//   +26..33  not examined
//   +34      the bitmap header
//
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

constexpr int32_t kStartBytes = 34;
constexpr int32_t kFirstHeaderBytes = 18;
constexpr int32_t kInfoHeader = 40;
constexpr int32_t kV4Header = 108;
constexpr int32_t kCoreHeader = 12;

struct HeaderFields {
    int32_t size;
    int32_t width;
    int32_t height;
    int32_t bitCount;
    int32_t compression;
    int64_t bitsOffset;
};

bool findDispChunk(HostStream* stream, uint8_t* buffer) {
    if (!readExactly(stream, buffer, kStartBytes)) return false;
    return buffer[22] == 'D' && buffer[23] == 'I' && buffer[24] == 'S' && buffer[25] == 'P';
}

// Colours counted before the pixel data of a 40- or 108-byte header, whose
// first bytes stand in buffer.
int64_t coloursBeforePixels(const uint8_t* header, int32_t size) {
    int64_t colours = readU32(header + 32);
    const uint8_t bits = header[14];
    if (colours == 0 && bits < 16) colours = int64_t{1} << bits;
    if (size == kInfoHeader && colours == 0 && header[16] == kBitFields && bits > 15) {
        colours = 3;  // the three masks that follow the header
    }
    return colours;
}

// Reads the rest of the header after its first 18 bytes and works out where
// the pixel data begins. False refuses.
bool locatePixelData(HostStream* stream, uint8_t* buffer, int32_t headerPos, HeaderFields* h) {
    if (buffer[1] != 0 || buffer[2] != 0 || buffer[3] != 0) return false;
    h->size = buffer[0];
    switch (h->size) {
        case kInfoHeader:
        case kV4Header: {
            const int32_t rest = h->size - kFirstHeaderBytes;
            if (!readExactly(stream, buffer + kFirstHeaderBytes, rest)) return false;
            h->bitsOffset = int64_t{headerPos} + h->size + 4 * coloursBeforePixels(buffer, h->size);
            return true;
        }
        case kCoreHeader: {
            const uint16_t bits = readU16(buffer + 10);
            if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
            const int64_t entries = bits == 24 ? 0 : int64_t{1} << bits;
            h->bitsOffset = int64_t{headerPos} + kCoreHeader + 3 * entries;
            return true;
        }
        default:
            return false;
    }
}

// Takes the fields the rows need from the header, read again whole.
bool takeFields(const uint8_t* header, HeaderFields* h) {
    if (h->size == kCoreHeader) {
        h->width = readU16(header + 4);
        h->height = readU16(header + 6);
        h->bitCount = readU16(header + 10);
        h->compression = kNone;
        return true;
    }
    h->width = readI32(header + 4);
    h->height = readI32(header + 8);
    h->bitCount = readU16(header + 14);
    const uint32_t compression = readU32(header + 16);
    if (compression > kBitFields) return false;
    h->compression = static_cast<int32_t>(compression);
    return true;
}

}  // namespace

bool readPreviewHeader(CDRsrc* src, HostStream* stream, SrcInfo* info) {
    uint8_t* buffer = src->buffer;
    if (!findDispChunk(stream, buffer)) return false;
    const int32_t headerPos = stream->tell(stream);
    if (headerPos < 0) return false;
    if (!readExactly(stream, buffer, kFirstHeaderBytes)) return false;

    HeaderFields h{};
    if (!locatePixelData(stream, buffer, headerPos, &h)) return false;
    if (h.bitsOffset > INT32_MAX) return false;

    if (stream->seek(stream, headerPos, 0) == 0) return false;
    if (!readExactly(stream, buffer, h.size)) return false;
    if (!takeFields(buffer, &h)) return false;

    PixelForm form{};
    if (!choosePixelForm(h.bitCount, h.compression, h.width, &form)) return false;

    info->pixelKind = form.pixelKind;
    src->headerPos = headerPos;
    src->bitsOffset = static_cast<int32_t>(h.bitsOffset);
    src->width = h.width;
    src->height = h.height;
    src->bitCount = h.bitCount;
    src->compression = h.compression;
    src->paletteCount = form.paletteCount;
    src->paletteEntryBytes = h.size == kCoreHeader ? 3 : 4;
    src->rowBytes = form.rowBytes;
    src->stride = form.stride;
    return true;
}

}  // namespace cdr

/*
 * Rereads the first 142 bytes of a refused drawing and tests them front to back, so that each
 * field is looked at only once the bytes before it have passed. The first test that fails supplies
 * the sentence. explainRefusal fetches the bytes and checks the chunk tag, then hands everything
 * after the first 34 to explainHeader, which judges header size, pixel form and row width in turn.
 * When no test fails, the trouble is put down to what the header cannot show.
 */
#include "refusal.h"

#include <cstdint>
#include <cstring>

namespace cdrpreview {
namespace {

constexpr int32_t kStartBytes = 34;       // the drawing's start, up to its preview
constexpr int32_t kLongestHeader = 108;
constexpr int64_t kWindowFillBytes = 20480;  // longest stored row the reader takes

uint32_t u16(const uint8_t* p) { return p[0] | p[1] << 8; }
// Little-endian; u16 already returns an unsigned value, so the shift by 16 cannot overflow a
// signed int.
uint32_t u32(const uint8_t* p) { return u16(p) | u16(p + 2) << 16; }

// Reads up to count bytes from the stream's start.
int32_t readStart(cdrhost::Stream& stream, uint8_t* dest, int32_t count) {
    HostStream* s = stream.record();
    if (s->seek(s, 0, 0) == 0) return -1;
    int32_t got = 0;
    while (got < count) {
        // A read may bring fewer bytes than asked, so it is repeated; what arrived before an end
        // or error still counts.
        const int32_t n = s->read(s, dest + got, count - got);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

std::string formName(uint32_t bits, uint32_t compression) {
    static const char* const kNames[] = {"no compression", "RLE8", "RLE4", "bit fields", "JPEG", "PNG"};
    const std::string name = compression < 6 ? kNames[compression]
                                             : "compression " + std::to_string(compression);
    return std::to_string(bits) + " bits per pixel, " + name;
}

bool formTaken(uint32_t bits, uint32_t compression) {
    switch (bits) {
        case 1: case 24: return compression == 0;
        case 4: return compression == 0 || compression == 2;
        case 8: return compression == 0 || compression == 1;
        case 16: return compression == 3;
        default: return false;
    }
}

int64_t storedRowBytes(uint32_t bits, int64_t width) {
    // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
    // 16 bytes.
    return (width * bits + 31) / 32 * 4;
}

std::string explainHeader(const uint8_t* header, int32_t got) {
    if (got < 4) return "the drawing ends before its preview's header";
    const uint32_t size = u32(header);
    if (size != 40 && size != 108 && size != 12) {
        return "its preview is not a bitmap the reader takes (a header of " + std::to_string(size) + " bytes)";
    }
    // The size is 12, 40 or 108 here, so the cast is harmless, and passing this test puts every
    // field read below inside the bytes that arrived.
    if (got < static_cast<int32_t>(size)) return "the drawing ends inside its preview's header";
    const bool core = size == 12;
    const uint32_t bits = core ? u16(header + 10) : u16(header + 14);
    const uint32_t compression = core ? 0 : u32(header + 16);
    if (!formTaken(bits, compression)) {
        return "the reader does not take its preview's form (" + formName(bits, compression) + ")";
    }
    const int64_t width = core ? u16(header + 4) : static_cast<int32_t>(u32(header + 4));
    // Run-length rows have no fixed stored size, so the width limit applies only to these two
    // forms. At 24 bits, 6826 pixels take exactly 20480 bytes and pass; 6827 take 20484 and do
    // not.
    const bool wholeRows = compression == 0 || compression == 3;
    if (wholeRows && storedRowBytes(bits, width) > kWindowFillBytes) {
        return "its preview is wider than the reader takes (" + std::to_string(width) + " pixels at " +
               std::to_string(bits) + " bits per pixel)";
    }
    return "the drawing ends inside its preview's palette, or its preview's header is damaged";
}

}  // namespace

std::string explainRefusal(cdrhost::Stream& stream) {
    uint8_t bytes[kStartBytes + kLongestHeader] = {};
    const int32_t got = readStart(stream, bytes, sizeof bytes);
    if (got < 0) return "the drawing cannot be read again from its start";
    if (got < kStartBytes || std::memcmp(bytes + 22, "DISP", 4) != 0) {
        return "not a CDR drawing with a preview (no preview chunk where one belongs)";
    }
    return explainHeader(bytes + kStartBytes, got - kStartBytes);
}

}  // namespace cdrpreview

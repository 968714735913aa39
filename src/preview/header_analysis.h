// What a preview's bitmap header says and whether the reader takes it: one
// analysis, used by the reader to decide and by the picture library to say
// why not. Works on header bytes already read; reads nothing itself.
#pragma once

#include <cstdint>

#include "pixel_forms.h"

namespace cdr {

inline constexpr int32_t kDrawingStartBytes = 34;  // the drawing's start, up to its preview's header
inline constexpr int32_t kFirstHeaderBytes = 18;
inline constexpr int32_t kInfoHeader = 40;
inline constexpr int32_t kV4Header = 108;
inline constexpr int32_t kCoreHeader = 12;
inline constexpr int32_t kLongestHeader = kV4Header;

enum class HeaderVerdict : int32_t {
    Accepted,
    NotABitmap,      // a header size the reader does not take
    FormNotTaken,    // bit count and compression not among the accepted forms
    TooWide,         // a row longer than the reader takes, or than 32 bits can count
    PixelsTooFar,    // the pixel data would begin past the largest 32-bit position
};

struct HeaderFacts {
    int32_t size;            // 12, 40 or 108 once the size is taken
    int32_t width;
    int32_t height;
    int32_t bitCount;
    uint32_t compression;    // as stored; 0 for the core form
    int64_t bitsOffset;      // where the pixel data begins
    int32_t paletteEntryBytes;
    PixelForm form;          // set when Accepted
};

// Bytes "DISP" at 22 to 25 of the drawing's first kDrawingStartBytes bytes.
bool hasPreviewChunk(const uint8_t* start);

// The header size its first four bytes give, when the reader takes it (12,
// 40 or 108); 0 otherwise.
int32_t takenHeaderSize(const uint8_t* header);

// Analyses a whole header of takenHeaderSize(header) bytes found at
// headerPos. facts is filled as far as the verdict allows.
HeaderVerdict analyseHeader(const uint8_t* header, int64_t headerPos, HeaderFacts* facts);

}  // namespace cdr

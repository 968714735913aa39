// The source record: all state of one open drawing. The head is read by the
// host; the working fields after it are the reader's own.
#pragma once

#include "cdrreader.h"

struct CDRsrc {
    CDRsrcHead head;
    HostServices* services;
    int32_t hostWord;
    HostPalette* palette;
    uint8_t* cur;     // next undecoded byte of the read window
    uint8_t* end;     // one past the last valid byte of the window
    uint8_t* buffer;  // the window's storage
    uint8_t fillByte; // value of the added rows and columns of a widened 1-bit picture
    int32_t bitsOffset;
    int32_t headerPos;
    int32_t width;
    int32_t height;
    int32_t compression;
    int32_t windowCount;
    int32_t bitCount;
    int32_t paletteCount;
    int32_t rowBytes;
    int32_t row;  // -1 while the picture object is pending
    int32_t stride;
    int32_t extraRows;
    int32_t padRowsLeft;
    int32_t padCols;
    int32_t skipRow;
    int32_t skipCol;
    int32_t paletteEntryBytes;  // 4, or 3 for the core header form
};

namespace cdr {

inline constexpr uint32_t kWindowStorageBytes = 20992;
inline constexpr int32_t kWindowFillBytes = 20480;

enum Compression : int32_t { kNone = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

inline uint8_t* paletteEntry(HostPalette* palette, int32_t index) {
    return reinterpret_cast<uint8_t*>(palette) + CDR_PALETTE_ENTRIES_OFFSET +
           CDR_PALETTE_ENTRY_BYTES * index;
}

}  // namespace cdr

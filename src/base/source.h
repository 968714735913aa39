// The source record: all state of one open drawing. The head is read by the
// host; the working fields after it are the reader's own.
#pragma once

#include "cdrreader.h"

struct CDRsrc {
    CDRsrcHead head;
    HostServices* services;   // the host's services: every block and palette comes from them
    int32_t hostWord;         // copied from the description at the open; the reader does not use it
    HostPalette* palette;     // made for paletteCount entries at the open; null when there are none
    uint8_t* cur;             // next undecoded byte of the read window
    uint8_t* end;             // one past the last valid byte of the window
    uint8_t* buffer;          // the window's storage (window_sizes.h)
    uint8_t fillByte;         // value of the added rows and columns of a widened 1-bit picture
    int32_t bitsOffset;       // stream position of the pixel data; a rewind seeks there
    int32_t headerPos;        // stream position of the bitmap header
    int32_t width;            // as stored; no pixels unless positive
    int32_t height;           // as stored, rows bottom-up; no pixels unless positive
    int32_t compression;      // as stored (compression_codes.h)
    int32_t windowCount;      // bytes the last fill or rewind left in the window, from its start
    int32_t bitCount;         // stored bits per pixel
    int32_t paletteCount;     // palette entries read: 2, 16 or 256, or 0 for 16 and 24 bits
    int32_t rowBytes;         // one delivered row
    int32_t row;              // rows begun since the picture object was made; -1 while it is pending
    int32_t stride;           // one stored uncompressed row, raised to a multiple of 4
    int32_t extraRows;        // added rows of a widened 1-bit picture, else 0
    int32_t padRowsLeft;      // of those, the ones still to deliver
    int32_t padCols;          // added columns at the end of each row of a widened 1-bit picture
    int32_t skipRow;          // an RLE4 delta across rows: the row decoding resumes in, counting from 1; 0 for none
    int32_t skipCol;          // and the column it resumes at
    int32_t paletteEntryBytes;  // 4, or 3 for the core header form
};

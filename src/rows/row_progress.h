// Where a picture's rows stand, shared by the row functions.
#pragma once

#include "read_window.h"

namespace cdr {

// A row may be taken only once the picture object is made (row is -1 until
// then) and only from a picture that has pixels.
inline bool rowCallsAllowed(const CDRsrc* src) {
    return src->row >= 0 && src->width > 0 && src->height > 0;
}

// Ends the picture: every later row call returns -1 until a rewind.
inline int32_t endPicture(CDRsrc* src) {
    src->row = src->height;
    src->padRowsLeft = 0;
    return -1;
}

// Takes the next stored row of storedBytes bytes and its alignment from the
// window. Null when the data ended before them; the picture is then over. A
// row that lacks only its alignment is still given; the data has ended, so
// no stored row follows it, but when it is the last stored row the added
// rows of a widened picture still do.
inline const uint8_t* takeStoredRow(CDRsrc* src, int32_t storedBytes) {
    const bool wholeStride = need(src, src->stride);
    const uint8_t* row = src->cur;
    if (wholeStride) {
        src->cur += src->stride;
        return row;
    }
    const bool rowPresent = windowBytesLeft(src) >= storedBytes;
    src->cur = src->end;
    if (!rowPresent || src->row < src->height) endPicture(src);
    return rowPresent ? row : nullptr;
}

}  // namespace cdr

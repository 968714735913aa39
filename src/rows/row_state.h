// Where a picture's rows stand. Every change of the source's row count is
// made here: the picture object starts the rows, each row call begins one,
// the end of the data or an end-of-picture code ends them, and a rewind
// holds them until the next picture object.
#pragma once

#include "read_window.h"

namespace cdr {

// The row a row call delivers.
struct RowCall {
    int32_t number;     // its place among the stored rows, counting from 1
    int32_t rowsAfter;  // rows still to come after it: what the call returns once the row is delivered
};

// Row calls wait for the next picture object.
inline void holdRows(CDRsrc* src) { src->row = -1; }

inline bool rowsHeld(const CDRsrc* src) { return src->row == -1; }

// The picture object is made: row calls begin at the first stored row.
inline void startRows(CDRsrc* src) { src->row = 0; }

// Forgets what an earlier pass left for later rows: a delta's jump, and
// the added rows and columns of a widened picture.
inline void clearRowCarry(CDRsrc* src) {
    src->padRowsLeft = 0;
    src->extraRows = 0;
    src->padCols = 0;
    src->skipCol = 0;
    src->skipRow = 0;
}

// A row may be taken only once the picture object is made and only from a
// picture that has pixels.
inline bool rowCallsAllowed(const CDRsrc* src) {
    return src->row >= 0 && src->width > 0 && src->height > 0;
}

// Begins the next stored row; false when row calls are not allowed or every
// stored row has been begun.
inline bool beginRow(CDRsrc* src, RowCall* call) {
    if (!rowCallsAllowed(src) || src->row >= src->height) return false;
    call->rowsAfter = src->height + src->extraRows - src->row - 1;
    src->row += 1;
    call->number = src->row;
    return true;
}

// Begins the next added row of a widened 1-bit picture, once every stored
// row has been begun; false when none is left.
inline bool beginAddedRow(CDRsrc* src, RowCall* call) {
    if (!rowCallsAllowed(src) || src->row < src->height || src->padRowsLeft <= 0) return false;
    call->rowsAfter = src->height + src->extraRows - src->row - 1;
    src->row += 1;
    src->padRowsLeft -= 1;
    call->number = src->row;
    return true;
}

// No row follows the one being delivered: every later row call returns -1
// until a rewind.
inline void endRowsAfterThis(CDRsrc* src) {
    src->row = src->height;
    src->padRowsLeft = 0;
}

// Ends the picture in a call that delivers no row.
inline int32_t endPicture(CDRsrc* src) {
    endRowsAfterThis(src);
    return -1;
}

// Takes the stored row that call began, storedBytes bytes, and its
// alignment, from the window. Null when the data ended before them; the
// picture is then over. A row that lacks only its alignment is still
// given; the data has ended, so no stored row follows it, but when it is
// the last stored row the added rows of a widened picture still do.
inline const uint8_t* takeStoredRow(CDRsrc* src, const RowCall& call, int32_t storedBytes) {
    const bool wholeStride = need(src, src->stride);
    const uint8_t* row = src->cur;
    if (wholeStride) {
        src->cur += src->stride;
        return row;
    }
    const bool rowPresent = windowBytesLeft(src) >= storedBytes;
    const bool lastStoredRow = call.number == src->height;
    src->cur = src->end;
    if (!rowPresent || !lastStoredRow) endPicture(src);
    return rowPresent ? row : nullptr;
}

}  // namespace cdr

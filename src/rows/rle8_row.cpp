#include <cstring>

#include "row_functions.h"
#include "run_length_rows.h"
#include "short_copy.h"

// RLE8: a run is count pixels of index value; an absolute run is value
// indices, a byte each. A delta is not followed: the call returns -1 and its
// offset bytes are read as the next call's first pair.

namespace cdr {
namespace {

// Bytes of a run of n starting at w that fall inside a row of rowEnd bytes.
int64_t bytesInsideRow(int64_t w, int64_t n, int64_t rowEnd) {
    if (w >= rowEnd) return 0;
    return n < rowEnd - w ? n : rowEnd - w;
}

// Runs and absolute runs fill the row from its start without gaps, so
// written ends as the number of bytes written.
struct Rle8Row {
    uint8_t* dest;
    int64_t rowEnd;  // bytes of the delivered row
    int64_t written;

    static constexpr bool kFourBits = false;

    bool leavesForNextRow(uint8_t, uint8_t) const { return false; }

    void placeRun(int32_t count, uint8_t value) {
        const int64_t inside = bytesInsideRow(written, count, rowEnd);
        if (inside > 0) fillRun(dest + written, value, static_cast<size_t>(inside));
        written += count;
    }

    void placeAbsolute(const uint8_t* stored, int32_t pixels, int32_t) {
        const int64_t inside = bytesInsideRow(written, pixels, rowEnd);
        if (inside > 0) copyRun(dest + written, stored, static_cast<size_t>(inside));
        written += pixels;
    }

    AfterDelta followDelta(CDRsrc*, const RowCall&) { return AfterDelta::NoRow; }
};

}  // namespace

// Whatever way the row ends, the bytes no code reached are zero.
int32_t getRle8Row(CDRobject* picture, uint8_t* dest) {
    CDRsrc* src = picture->src;
    RowCall call;
    if (!beginRow(src, &call)) return -1;
    Rle8Row row{dest, src->rowBytes, 0};
    const int32_t status = decodeRunLengthRow(src, call, row);
    if (row.written < row.rowEnd) std::memset(dest + row.written, 0, static_cast<size_t>(row.rowEnd - row.written));
    return status;
}

}  // namespace cdr

#include <cstring>

#include "row_functions.h"
#include "row_progress.h"
#include "short_copy.h"

// RLE8 stored data, byte pairs (count, value):
//   count 1..255   count pixels of index value
//   0, 0           end of row
//   0, 1           end of picture
//   0, 2           delta (not followed: the call returns -1)
//   0, 3..255      absolute run of value indices, padded to an even length

namespace cdr {
namespace {

constexpr uint8_t kEndOfRow = 0;
constexpr uint8_t kEndOfPicture = 1;
constexpr uint8_t kDelta = 2;

// Bytes of a run of n starting at w that fall inside a row of rowEnd bytes.
int64_t bytesInsideRow(int64_t w, int64_t n, int64_t rowEnd) {
    if (w >= rowEnd) return 0;
    return n < rowEnd - w ? n : rowEnd - w;
}

void fillInsideRow(uint8_t* dest, int64_t rowEnd, int64_t w, int64_t n, uint8_t value) {
    const int64_t inside = bytesInsideRow(w, n, rowEnd);
    if (inside > 0) fillRun(dest + w, value, static_cast<size_t>(inside));
}

void copyInsideRow(uint8_t* dest, int64_t rowEnd, int64_t w, const uint8_t* from, int64_t n) {
    const int64_t inside = bytesInsideRow(w, n, rowEnd);
    if (inside > 0) copyRun(dest + w, from, static_cast<size_t>(inside));
}

// Decodes one row's codes. Runs and absolute runs fill the row from its
// start without gaps, so *w ends as the number of bytes written.
int32_t decodeRow(CDRsrc* src, uint8_t* dest, int64_t rowEnd, int32_t result, int64_t* written) {
    int64_t& w = *written;
    for (;;) {
        if (!need(src, 2)) return endPicture(src);
        const uint8_t count = src->cur[0];
        const uint8_t value = src->cur[1];
        src->cur += 2;

        if (count > 0) {
            fillInsideRow(dest, rowEnd, w, count, value);
            w += count;
            continue;
        }
        switch (value) {
            case kEndOfRow:
                return result;
            case kEndOfPicture:
                src->row = src->height;
                return result;
            case kDelta:
                return -1;  // the offset bytes are the next call's first pair
            default:
                if (!need(src, value)) return endPicture(src);
                copyInsideRow(dest, rowEnd, w, src->cur, value);
                w += value;
                src->cur += value;
                if ((value & 1) != 0) {
                    if (!need(src, 1)) return endPicture(src);
                    src->cur += 1;
                }
        }
    }
}

}  // namespace

// Whatever way the row ends, the bytes no code reached are zero.
int32_t getRle8Row(CDRobject* picture, uint8_t* dest) {
    CDRsrc* src = picture->src;
    if (!rowCallsAllowed(src) || src->row >= src->height) return -1;
    const int32_t result = src->height - src->row - 1;
    src->row += 1;
    const int64_t rowEnd = src->rowBytes;

    int64_t written = 0;
    const int32_t status = decodeRow(src, dest, rowEnd, result, &written);
    if (written < rowEnd) std::memset(dest + written, 0, static_cast<size_t>(rowEnd - written));
    return status;
}

}  // namespace cdr

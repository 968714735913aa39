#include <cstring>

#include "row_functions.h"
#include "row_progress.h"
#include "short_copy.h"

// RLE4 stored data, byte pairs (count, value):
//   count 1..255   count pixels alternating the high and low half of value
//   0, 0           end of row
//   0, 1           end of picture
//   0, 2, dx, dy   go on dx pixels right and dy rows further on
//   0, 3..255      absolute run: value pixels, two a byte, high half first,
//                  padded to an even number of bytes
// The write position is kept as a pixel column x; its byte is x / 2, and a
// pixel lands in the byte's high half at an even column. Pixels whose byte
// lies at or past the row's end are dropped. The row starts zeroed and x
// only grows, so a byte from an even column is written whole and one from
// an odd column has only its low half still to set.

namespace cdr {
namespace {

constexpr uint8_t kEndOfRow = 0;
constexpr uint8_t kEndOfPicture = 1;
constexpr uint8_t kDelta = 2;

struct Rle4Row {
    uint8_t* dest;
    int64_t rowEnd;  // bytes of the delivered row
    int64_t width;
    int64_t x;       // column of the next pixel
};

bool rowIsFull(const Rle4Row& r) { return (r.x >> 1) >= r.rowEnd || r.x >= r.width; }

// How many of n pixels from the write position land inside the row.
int64_t pixelsInsideRow(const Rle4Row& r, int64_t n) {
    const int64_t room = 2 * r.rowEnd - r.x;
    if (room <= 0) return 0;
    return n < room ? n : room;
}

uint8_t swappedHalves(uint8_t v) { return static_cast<uint8_t>(v << 4 | v >> 4); }

// Places n pixels alternating the halves of pair, high half first, from an
// even column: whole bytes of pair, then a last high half.
void placePairs(Rle4Row& r, int64_t n, uint8_t pair) {
    uint8_t* out = r.dest + (r.x >> 1);
    const int64_t bytes = n >> 1;
    fillRun(out, pair, static_cast<size_t>(bytes));
    if ((n & 1) != 0) out[bytes] |= static_cast<uint8_t>(pair & 0xF0);
    r.x += n;
}

// A run from an odd column: its first pixel completes the byte begun there,
// and the rest alternate the other way round.
void placeRun(Rle4Row& r, int32_t count, uint8_t value) {
    int64_t n = pixelsInsideRow(r, count);
    if (n == 0) return;
    if ((r.x & 1) != 0) {
        r.dest[r.x >> 1] |= static_cast<uint8_t>(value >> 4);
        r.x += 1;
        n -= 1;
        value = swappedHalves(value);
    }
    placePairs(r, n, value);
}

// Stored pixels, two a byte, from an even column: whole bytes, then a last
// high half.
void copyPairs(Rle4Row& r, const uint8_t* stored, int64_t n) {
    uint8_t* out = r.dest + (r.x >> 1);
    const int64_t bytes = n >> 1;
    copyRun(out, stored, static_cast<size_t>(bytes));
    if ((n & 1) != 0) out[bytes] |= static_cast<uint8_t>(stored[bytes] & 0xF0);
    r.x += n;
}

// Stored pixels from an odd column: each delivered byte takes the low half
// of one stored byte and the high half of the next.
void copyShiftedPairs(Rle4Row& r, const uint8_t* stored, int64_t n) {
    uint8_t* out = r.dest + (r.x >> 1);
    out[0] |= static_cast<uint8_t>(stored[0] >> 4);
    const int64_t whole = (n - 1) >> 1;
    for (int64_t j = 0; j < whole; ++j) out[1 + j] = static_cast<uint8_t>(stored[j] << 4 | stored[j + 1] >> 4);
    if (((n - 1) & 1) != 0) out[1 + whole] |= static_cast<uint8_t>(stored[whole] << 4);
    r.x += n;
}

void placeAbsolute(Rle4Row& r, const uint8_t* stored, int32_t pixels, int32_t bytes) {
    const int64_t w = r.x >> 1;
    if ((r.x & 1) == 0 && w + bytes <= r.rowEnd) {
        copyRun(r.dest + w, stored, static_cast<size_t>(bytes));
        r.x += pixels;
        return;
    }
    const int64_t n = pixelsInsideRow(r, pixels);
    if (n == 0) return;
    if ((r.x & 1) == 0) {
        copyPairs(r, stored, n);
    } else {
        copyShiftedPairs(r, stored, n);
    }
}

int32_t clampToInt32(int64_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

// Takes a delta's dx and dy. True when decoding goes on in this row.
bool takeDelta(CDRsrc* src, Rle4Row& r) {
    const uint8_t dx = src->cur[0];
    const uint8_t dy = src->cur[1];
    src->cur += 2;
    src->skipCol = clampToInt32(r.x + dx);
    src->skipRow = clampToInt32(int64_t{src->row} + dy);
    if (dy != 0) return false;
    r.x = src->skipCol;
    src->skipCol = 0;
    src->skipRow = 0;
    return true;
}

}  // namespace

int32_t getRle4Row(CDRobject* picture, uint8_t* dest) {
    CDRsrc* src = picture->src;
    if (!rowCallsAllowed(src) || src->row >= src->height) return -1;
    const int32_t result = src->height - src->row - 1;
    src->row += 1;
    std::memset(dest, 0, static_cast<size_t>(src->rowBytes));
    Rle4Row r{dest, src->rowBytes, src->width, 0};

    if (src->row < src->skipRow) return result;  // inside a delta's jump
    if (src->row == src->skipRow) {
        r.x = src->skipCol;
        src->skipCol = 0;
        src->skipRow = 0;
    }

    for (;;) {
        if (!need(src, 2)) return endPicture(src);
        const uint8_t count = src->cur[0];
        const uint8_t value = src->cur[1];
        if (rowIsFull(r) && count != 0 && value != 0) return result;  // left for the next row
        src->cur += 2;

        if (count > 0) {
            placeRun(r, count, value);
            continue;
        }
        switch (value) {
            case kEndOfRow:
                return result;
            case kEndOfPicture:
                src->row = src->height;
                return result;
            case kDelta:
                if (!need(src, 2)) return endPicture(src);
                if (!takeDelta(src, r)) return result;
                break;
            default: {
                const int32_t bytes = (value + 1) / 2;
                if (!need(src, bytes)) return endPicture(src);
                placeAbsolute(r, src->cur, value, bytes);
                src->cur += bytes;
                if ((bytes & 1) != 0) {
                    if (!need(src, 1)) return endPicture(src);
                    src->cur += 1;
                }
            }
        }
    }
}

}  // namespace cdr

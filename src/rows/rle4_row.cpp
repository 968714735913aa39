#include <cstring>

#include "row_functions.h"
#include "row_progress.h"

// RLE4 stored data, byte pairs (count, value):
//   count 1..255   count pixels alternating the high and low half of value
//   0, 0           end of row
//   0, 1           end of picture
//   0, 2, dx, dy   go on dx pixels right and dy rows further on
//   0, 3..255      absolute run: value pixels, two a byte, high half first,
//                  padded to an even number of bytes
// The write position is kept as a pixel column x; its byte is x / 2, and a
// pixel lands in the byte's high half at an even column. Pixels whose byte
// lies at or past the row's end are dropped.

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

// Places one pixel; false once the row's end is reached.
bool placePixel(Rle4Row& r, uint8_t pixel) {
    const int64_t w = r.x >> 1;
    if (w >= r.rowEnd) return false;
    r.dest[w] |= (r.x & 1) != 0 ? pixel : static_cast<uint8_t>(pixel << 4);
    r.x += 1;
    return true;
}

void placeRun(Rle4Row& r, int32_t count, uint8_t value) {
    const uint8_t halves[2] = {static_cast<uint8_t>(value >> 4), static_cast<uint8_t>(value & 15)};
    for (int32_t i = 0; i < count; ++i) {
        if (!placePixel(r, halves[i & 1])) return;
    }
}

void placeAbsolute(Rle4Row& r, const uint8_t* stored, int32_t pixels, int32_t bytes) {
    const int64_t w = r.x >> 1;
    if ((r.x & 1) == 0 && w + bytes <= r.rowEnd) {
        std::memcpy(r.dest + w, stored, static_cast<size_t>(bytes));
        r.x += pixels;
        return;
    }
    for (int32_t i = 0; i < pixels; ++i) {
        const uint8_t byte = stored[i >> 1];
        const uint8_t pixel = (i & 1) != 0 ? static_cast<uint8_t>(byte & 15) : static_cast<uint8_t>(byte >> 4);
        if (!placePixel(r, pixel)) return;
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

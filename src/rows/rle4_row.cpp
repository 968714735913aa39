#include <cstring>

#include "row_functions.h"
#include "run_length_rows.h"
#include "short_copy.h"

// RLE4: pixels are stored two a byte, high half first.
//   count, value   count pixels alternating the high and low half of value
//   0, 2, dx, dy   go on dx pixels right and dy rows further on
//   0, n (n >= 3)  absolute run: n pixels in (n + 1) / 2 bytes
// The write position is kept as a pixel column x; its byte is x / 2, and a
// pixel lands in the byte's high half at an even column. Pixels whose byte
// lies at or past the row's end are dropped. The row starts zeroed and x
// only grows, so a byte is untouched when a pixel at an even column begins
// it; a pixel at an odd column is or-ed into its byte's low half. That half
// is still clear, except after an absolute run of an odd number of pixels
// copied whole (from an even column, inside the row): its last stored byte
// brings its spare low half along, and the next pixel is or-ed onto it.
// A row is full once x reaches the width; a full row leaves a run with
// count and value both nonzero to the next row.

namespace cdr {
namespace {

uint8_t swappedHalves(uint8_t v) { return static_cast<uint8_t>(v << 4 | v >> 4); }

int32_t clampToInt32(int64_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

struct Rle4Row {
    uint8_t* dest;
    int64_t rowEnd;  // bytes of the delivered row
    int64_t width;
    int64_t x;       // column of the next pixel

    static constexpr bool kFourBits = true;

    // Two pixels a byte cover the width, so a row is full at the width
    // before its byte reaches the row's end.
    bool leavesForNextRow(uint8_t count, uint8_t value) const { return x >= width && count != 0 && value != 0; }

    // How many of n pixels from the write position land inside the row.
    int64_t pixelsInsideRow(int64_t n) const {
        const int64_t room = 2 * rowEnd - x;
        if (room <= 0) return 0;
        return n < room ? n : room;
    }

    // Places n pixels alternating the halves of pair, high half first, from
    // an even column: whole bytes of pair, then a last high half.
    void placePairs(int64_t n, uint8_t pair) {
        uint8_t* out = dest + (x >> 1);
        const int64_t bytes = n >> 1;
        fillRun(out, pair, static_cast<size_t>(bytes));
        if ((n & 1) != 0) out[bytes] |= static_cast<uint8_t>(pair & 0xF0);
        x += n;
    }

    // A run from an odd column: its first pixel completes the byte begun
    // there, and the rest alternate the other way round.
    void placeRun(int32_t count, uint8_t value) {
        int64_t n = pixelsInsideRow(count);
        if (n == 0) return;
        if ((x & 1) != 0) {
            dest[x >> 1] |= static_cast<uint8_t>(value >> 4);
            x += 1;
            n -= 1;
            value = swappedHalves(value);
        }
        placePairs(n, value);
    }

    // Stored pixels from an even column, n of them up to the row's end. A
    // run from an even column that does not fit the row fills it to its
    // end, so n is even: the stored bytes are copied whole.
    void copyPairs(const uint8_t* stored, int64_t n) {
        copyRun(dest + (x >> 1), stored, static_cast<size_t>(n >> 1));
        x += n;
    }

    // Stored pixels from an odd column: each delivered byte takes the low
    // half of one stored byte and the high half of the next.
    void copyShiftedPairs(const uint8_t* stored, int64_t n) {
        uint8_t* out = dest + (x >> 1);
        out[0] |= static_cast<uint8_t>(stored[0] >> 4);
        const int64_t whole = (n - 1) >> 1;
        for (int64_t j = 0; j < whole; ++j) out[1 + j] = static_cast<uint8_t>(stored[j] << 4 | stored[j + 1] >> 4);
        if (((n - 1) & 1) != 0) out[1 + whole] |= static_cast<uint8_t>(stored[whole] << 4);
        x += n;
    }

    void placeAbsolute(const uint8_t* stored, int32_t pixels, int32_t bytes) {
        const int64_t w = x >> 1;
        if ((x & 1) == 0 && w + bytes <= rowEnd) {
            copyRun(dest + w, stored, static_cast<size_t>(bytes));
            x += pixels;
            return;
        }
        const int64_t n = pixelsInsideRow(pixels);
        if (n == 0) return;
        if ((x & 1) == 0) {
            copyPairs(stored, n);
        } else {
            copyShiftedPairs(stored, n);
        }
    }

    // Takes a delta's dx and dy, and keeps the jump when it crosses rows.
    AfterDelta followDelta(CDRsrc* src, const RowCall& call) {
        if (!need(src, 2)) return AfterDelta::DataEnded;
        const uint8_t dx = src->cur[0];
        const uint8_t dy = src->cur[1];
        src->cur += 2;
        src->skipCol = clampToInt32(x + dx);
        src->skipRow = clampToInt32(int64_t{call.number} + dy);
        if (dy != 0) return AfterDelta::RowDone;
        x = src->skipCol;
        src->skipCol = 0;
        src->skipRow = 0;
        return AfterDelta::SameRow;
    }
};

}  // namespace

int32_t getRle4Row(CDRobject* picture, uint8_t* dest) {
    CDRsrc* src = picture->src;
    RowCall call;
    if (!beginRow(src, &call)) return -1;
    std::memset(dest, 0, static_cast<size_t>(src->rowBytes));
    Rle4Row row{dest, src->rowBytes, src->width, 0};

    if (call.number < src->skipRow) return call.rowsAfter;  // inside a delta's jump
    if (call.number == src->skipRow) {
        row.x = src->skipCol;
        src->skipCol = 0;
        src->skipRow = 0;
    }
    return decodeRunLengthRow(src, call, row);
}

}  // namespace cdr

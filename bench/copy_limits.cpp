/*
 * Sets the floor for delivering rows: plain copies, copies with a blue-red swap, and copies
 * through a small refilled window. Output rows follow one another without gaps. Where a swap is
 * wanted, the row is copied first and then swapped in the output, so the source stays untouched.
 */
#include "copy_limits.h"

#include <cstring>

namespace cdrbench {

void copyRows(const uint8_t* from, uint8_t* out, int64_t rowBytes, int64_t rows) {
    for (int64_t r = 0; r < rows; ++r) {
        std::memcpy(out + r * rowBytes, from + r * rowBytes, static_cast<size_t>(rowBytes));
    }
}

namespace {

uint64_t load64(const uint8_t* at) {
    // memcpy reads from an address of whatever alignment, which a pointer cast may not.
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void store64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, sizeof v); }

}  // namespace

// Eight pixels a step in three words, as fast as this can be had without
// processor-specific instructions: byte k of 24 takes byte k + 2, k or k - 2.
void swapBlueRed(uint8_t* row, int64_t pixels) {
    int64_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        uint8_t* p = row + 3 * i;
        // The three words are read before the first store, because bytes 6 and 8 trade places
        // across a word boundary. The masks assume little-endian order.
        const uint64_t w0 = load64(p), w1 = load64(p + 8), w2 = load64(p + 16);
        store64(p, (w0 & 0xFF0000FF0000FF00) | (w0 >> 16 & 0x00000000FF0000FF) | (w0 << 16 & 0x0000FF0000FF0000) |
                       (w1 << 48 & 0x00FF000000000000));
        store64(p + 8, (w1 & 0x0000FF0000FF0000) | (w1 >> 16 & 0x000000FF0000FF00) |
                           (w1 << 16 & 0x00FF0000FF000000) | (w0 >> 48 & 0xFF) | (w2 << 48 & 0xFF00000000000000));
        store64(p + 16, (w2 & 0x00FF0000FF0000FF) | (w2 >> 16 & 0x0000FF0000FF0000) |
                            (w2 << 16 & 0xFF0000FF00000000) | (w1 >> 48 & 0xFF00));
    }
    for (; i < pixels; ++i) {
        const uint8_t b = row[3 * i];
        row[3 * i] = row[3 * i + 2];
        row[3 * i + 2] = b;
    }
}

void copyRowsSwapped(const uint8_t* from, uint8_t* out, int64_t pixelsPerRow, int64_t rows) {
    const int64_t rowBytes = 3 * pixelsPerRow;
    for (int64_t r = 0; r < rows; ++r) {
        std::memcpy(out + r * rowBytes, from + r * rowBytes, static_cast<size_t>(rowBytes));
        swapBlueRed(out + r * rowBytes, pixelsPerRow);
    }
}

void copyThroughWindow(const uint8_t* stored, int64_t storedBytes, int64_t stride, uint8_t* out,
                       int64_t rowBytes, int64_t rows, bool swap, uint8_t* window) {
    int64_t cur = 0, end = 0, taken = 0;
    for (int64_t r = 0; r < rows; ++r) {
        // Refills once less than a whole row is left. With a stride of 768, 26 rows use 19,968 of
        // 20,480 bytes; the 512 left move to the front and up to 19,968 new ones follow. A stride
        // must fit the window.
        if (end - cur < stride) {
            const int64_t kept = end - cur;
            std::memmove(window, window + cur, static_cast<size_t>(kept));
            int64_t fill = kLimitWindowBytes - kept;
            if (fill > storedBytes - taken) fill = storedBytes - taken;
            std::memcpy(window + kept, stored + taken, static_cast<size_t>(fill));
            taken += fill;
            cur = 0;
            end = kept + fill;
        }
        std::memcpy(out + r * rowBytes, window + cur, static_cast<size_t>(rowBytes));
        if (swap) swapBlueRed(out + r * rowBytes, rowBytes / 3);
        cur += stride;
    }
}

}  // namespace cdrbench

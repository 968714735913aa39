#include <cstring>

#include "row_functions.h"
#include "row_state.h"
#include "word_access.h"

namespace cdr {
namespace {

// Mask of the lowest n bits, for the added columns of a widened 1-bit row.
constexpr uint8_t kLowBitsMask[8] = {0, 1, 3, 7, 15, 31, 63, 127};

// Eight stored pixels (blue, green, red each) in three words, as red,
// green, blue in three words. Byte k of the 24 takes byte k + 2, k or
// k - 2 as k % 3 is 0, 1 or 2; within a word that is a shift by 16 under
// a mask, plus the bytes that cross from the neighbouring word.
inline void swapEightPixels(const uint8_t* stored, uint8_t* out) {
    const uint64_t w0 = load64(stored);
    const uint64_t w1 = load64(stored + 8);
    const uint64_t w2 = load64(stored + 16);
    store64(out, (w0 & 0xFF0000FF0000FF00) | (w0 >> 16 & 0x00000000FF0000FF) | (w0 << 16 & 0x0000FF0000FF0000) |
                     (w1 << 48 & 0x00FF000000000000));
    store64(out + 8, (w1 & 0x0000FF0000FF0000) | (w1 >> 16 & 0x000000FF0000FF00) |
                         (w1 << 16 & 0x00FF0000FF000000) | (w0 >> 48 & 0xFF) | (w2 << 48 & 0xFF00000000000000));
    store64(out + 16, (w2 & 0x00FF0000FF0000FF) | (w2 >> 16 & 0x0000FF0000FF0000) |
                          (w2 << 16 & 0xFF0000FF00000000) | (w1 >> 48 & 0xFF00));
}

// Delivers a stored 24-bit row with blue and red swapped.
void copySwappingBlueAndRed(const uint8_t* stored, uint8_t* dest, int32_t width) {
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) swapEightPixels(stored + 3 * i, dest + 3 * i);
    for (; i < width; ++i) {
        dest[3 * i] = stored[3 * i + 2];
        dest[3 * i + 1] = stored[3 * i + 1];
        dest[3 * i + 2] = stored[3 * i];
    }
}

// Sets or clears the added columns at the end of a widened 1-bit row.
void fillPadColumns(const CDRsrc* src, int32_t rowBytes, uint8_t* dest) {
    if (src->padCols <= 0 || rowBytes <= 0) return;
    const uint8_t mask = kLowBitsMask[src->padCols & 7];
    uint8_t& last = dest[rowBytes - 1];
    last = src->fillByte != 0 ? static_cast<uint8_t>(last | mask)
                              : static_cast<uint8_t>(last & ~mask);
}

bool deliverStoredRow(CDRsrc* src, const RowCall& call, uint8_t* dest) {
    const uint8_t* stored = takeStoredRow(src, call, src->rowBytes);
    if (stored == nullptr) return false;
    if (src->bitCount == 24) {
        copySwappingBlueAndRed(stored, dest, src->width);
    } else {
        std::memcpy(dest, stored, static_cast<size_t>(src->rowBytes));
    }
    return true;
}

void deliverAddedRow(const CDRsrc* src, int32_t rowBytes, uint8_t* dest) {
    if (rowBytes > 0) std::memset(dest, src->fillByte, static_cast<size_t>(rowBytes));
}

}  // namespace

int32_t getRawRow(CDRobject* picture, uint8_t* dest) {
    CDRsrc* src = picture->src;
    RowCall call;
    if (beginRow(src, &call)) {
        if (!deliverStoredRow(src, call, dest)) return -1;
    } else if (beginAddedRow(src, &call)) {
        deliverAddedRow(src, picture->rowBytes, dest);
    } else {
        return -1;
    }
    fillPadColumns(src, picture->rowBytes, dest);
    return call.rowsAfter;
}

}  // namespace cdr

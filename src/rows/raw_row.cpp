#include <cstring>

#include "row_functions.h"
#include "row_kernels.h"
#include "row_progress.h"

namespace cdr {
namespace {

// Mask of the lowest n bits, for the added columns of a widened 1-bit row.
constexpr uint8_t kLowBitsMask[8] = {0, 1, 3, 7, 15, 31, 63, 127};

// Sets or clears the added columns at the end of a widened 1-bit row.
void fillPadColumns(const CDRsrc* src, int32_t rowBytes, uint8_t* dest) {
    if (src->padCols <= 0 || rowBytes <= 0) return;
    const uint8_t mask = kLowBitsMask[src->padCols & 7];
    uint8_t& last = dest[rowBytes - 1];
    last = src->fillByte != 0 ? static_cast<uint8_t>(last | mask)
                              : static_cast<uint8_t>(last & ~mask);
}

template <RowKernel swapBlueAndRed>
bool deliverStoredRow(CDRsrc* src, uint8_t* dest) {
    src->row += 1;
    const uint8_t* stored = takeStoredRow(src, src->rowBytes);
    if (stored == nullptr) return false;
    if (src->bitCount == 24) {
        swapBlueAndRed(stored, dest, src->width);
    } else {
        std::memcpy(dest, stored, static_cast<size_t>(src->rowBytes));
    }
    return true;
}

// 24-bit rows go through swapBlueAndRed, the others are copied.
template <RowKernel swapBlueAndRed>
int32_t rawRow(CDRobject* picture, uint8_t* dest) {
    CDRsrc* src = picture->src;
    if (!rowCallsAllowed(src)) return -1;
    const int32_t result = src->height + src->extraRows - src->row - 1;

    if (src->row >= src->height) {
        if (src->padRowsLeft <= 0) return -1;
        src->row += 1;
        src->padRowsLeft -= 1;
        if (picture->rowBytes > 0) {
            std::memset(dest, src->fillByte, static_cast<size_t>(picture->rowBytes));
        }
    } else if (!deliverStoredRow<swapBlueAndRed>(src, dest)) {
        return -1;
    }
    fillPadColumns(src, picture->rowBytes, dest);
    return result;
}

}  // namespace

RowFunction rawRowFunction(KernelVersion version) {
    return ofVersion<RowFunction>(version, rawRow<swapBlueAndRedPortable>, rawRow<swapBlueAndRedSsse3>, rawRow<swapBlueAndRedAvx2>);
}

}  // namespace cdr

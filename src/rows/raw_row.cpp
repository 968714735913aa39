#include <cstring>

#include "row_functions.h"
#include "row_kernels.h"
#include "row_state.h"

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
bool deliverStoredRow(CDRsrc* src, const RowCall& call, uint8_t* dest) {
    const uint8_t* stored = takeStoredRow(src, call, src->rowBytes);
    if (stored == nullptr) return false;
    if (src->bitCount == 24) {
        swapBlueAndRed(stored, dest, src->width);
    } else {
        std::memcpy(dest, stored, static_cast<size_t>(src->rowBytes));
    }
    return true;
}

void deliverAddedRow(const CDRsrc* src, int32_t rowBytes, uint8_t* dest) {
    if (rowBytes > 0) std::memset(dest, src->fillByte, static_cast<size_t>(rowBytes));
}

// 24-bit rows go through swapBlueAndRed, the others are copied.
template <RowKernel swapBlueAndRed>
int32_t rawRow(CDRobject* picture, uint8_t* dest) {
    CDRsrc* src = picture->src;
    RowCall call;
    if (beginRow(src, &call)) {
        if (!deliverStoredRow<swapBlueAndRed>(src, call, dest)) return -1;
    } else if (beginAddedRow(src, &call)) {
        deliverAddedRow(src, picture->rowBytes, dest);
    } else {
        return -1;
    }
    fillPadColumns(src, picture->rowBytes, dest);
    return call.rowsAfter;
}

}  // namespace

RowFunction rawRowFunction(KernelVersion version) {
    return ofVersion<RowFunction>(version, rawRow<swapBlueAndRedPortable>, rawRow<swapBlueAndRedSsse3>,
                                  rawRow<swapBlueAndRedAvx2>);
}

}  // namespace cdr

#include "copy_limits.h"

#include <cstring>

namespace cdrbench {

void copyRows(const uint8_t* from, uint8_t* out, int64_t rowBytes, int64_t rows) {
    for (int64_t r = 0; r < rows; ++r) {
        std::memcpy(out + r * rowBytes, from + r * rowBytes, static_cast<size_t>(rowBytes));
    }
}

void swapBlueRed(uint8_t* row, int64_t pixels) {
    for (int64_t i = 0; i < pixels; ++i) {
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

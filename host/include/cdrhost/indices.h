// Palette indices packed in a row: 1, 2 or 4 bits an index with the
// leftmost pixel in the highest bits, or 8 bits, as delivered rows, BMP and
// PNG rows all pack them.
#pragma once

#include <cstdint>

namespace cdrhost {

inline uint32_t indexAt(const uint8_t* row, int32_t bits, int64_t x) {
    if (bits == 8) return row[x];
    const int32_t perByte = 8 / bits;
    const int32_t shift = 8 - bits * static_cast<int32_t>(x % perByte + 1);
    return (row[x / perByte] >> shift) & ((1u << bits) - 1);
}

}  // namespace cdrhost

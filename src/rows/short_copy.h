// Copies and fills of runs, which are at most a few hundred bytes: 16-byte
// blocks and an overlapping last block, rather than the string instructions
// a compiler picks for short bounded sizes, which start slowly and slow
// down further when the two ends are misaligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cdr {

inline void copyRun(uint8_t* dest, const uint8_t* from, size_t n) {
    if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16) std::memcpy(dest + i, from + i, 16);
        std::memcpy(dest + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(dest, from, 8);
        std::memcpy(dest + n - 8, from + n - 8, 8);
    } else {
        for (size_t i = 0; i < n; ++i) dest[i] = from[i];
    }
}

inline void fillRun(uint8_t* dest, uint8_t value, size_t n) {
    const uint64_t eight = value * uint64_t{0x0101010101010101};
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) std::memcpy(dest + i, &eight, 8);
        std::memcpy(dest + n - 8, &eight, 8);
    } else {
        for (size_t i = 0; i < n; ++i) dest[i] = value;
    }
}

}  // namespace cdr

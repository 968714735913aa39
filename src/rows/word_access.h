// Unaligned little-endian 64-bit loads and stores on byte rows, for row
// functions that move several pixels a step: wide stores keep more of a
// fresh output row's cache lines in flight.
#pragma once

#include <cstdint>
#include <cstring>

namespace cdr {

inline uint64_t load64(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline void store64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, sizeof v); }

}  // namespace cdr

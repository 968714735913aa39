// The codes both run-length forms share. Stored data is byte pairs
// (count, value):
//   count 1..255   a run of count pixels made from value
//   0, 0           end of row
//   0, 1           end of picture
//   0, 2           delta: dx, dy follow (each form says what it does)
//   0, 3..255      absolute run of value pixels, its bytes padded to an even number
// Used by the row functions and by the walk beside them.
#pragma once

#include <cstdint>

namespace cdr {

inline constexpr uint8_t kEndOfRow = 0;
inline constexpr uint8_t kEndOfPicture = 1;
inline constexpr uint8_t kDelta = 2;

// Bytes of an absolute run of n pixels before its padding: one a pixel in
// RLE8, two pixels a byte in RLE4.
inline int32_t absoluteRunBytes(uint8_t pixels, bool fourBits) { return fourBits ? (pixels + 1) / 2 : pixels; }

}  // namespace cdr

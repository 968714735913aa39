// What delivering the same rows costs at the least: plain copies of the
// delivered bytes, the 24-bit copy with its blue-red swap, and the stored
// rows taken through a window of one read's size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cdrbench {

inline constexpr int32_t kLimitWindowBytes = 20480;

// Copies rows rows of rowBytes from from to out, one row at a time.
void copyRows(const uint8_t* from, uint8_t* out, int64_t rowBytes, int64_t rows);

// Swaps the first and third byte of each of pixels 3-byte pixels.
void swapBlueRed(uint8_t* row, int64_t pixels);

// Copies each row and swaps blue and red in place.
void copyRowsSwapped(const uint8_t* from, uint8_t* out, int64_t pixelsPerRow, int64_t rows);

// Stored rows of stride bytes from stored, through a window filled
// kLimitWindowBytes at a time, rowBytes of each into out; 24-bit rows
// (swap true) get their swap too.
void copyThroughWindow(const uint8_t* stored, int64_t storedBytes, int64_t stride, uint8_t* out,
                       int64_t rowBytes, int64_t rows, bool swap, uint8_t* window);

}  // namespace cdrbench

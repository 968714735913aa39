// Byte orders for the shuffle versions of the row loops, one 16-byte lane
// each (a byte of 0x80 clears its place).
#pragma once

#include <cstdint>

namespace cdr {

// Four stored pixels, blue, green, red, as red, green, blue; the last four
// bytes kept where they are.
alignas(16) inline constexpr uint8_t kSwapFourPixels[16] = {2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15};

// Eight widened pixels held as red and green byte pairs in one lane (red of
// pixel p at 2p, green at 2p + 1) and blue in another (at 2p): delivered
// bytes 0 to 15 from each, then bytes 16 to 23 from each.
alignas(16) inline constexpr uint8_t kRedGreenFirst[16] = {0, 1, 0x80, 2, 3, 0x80, 4, 5, 0x80, 6, 7, 0x80, 8, 9, 0x80, 10};
alignas(16) inline constexpr uint8_t kBlueFirst[16] = {0x80, 0x80, 0, 0x80, 0x80, 2, 0x80, 0x80,
                                                       4, 0x80, 0x80, 6, 0x80, 0x80, 8, 0x80};
alignas(16) inline constexpr uint8_t kRedGreenLast[16] = {11, 0x80, 12, 13, 0x80, 14, 15, 0x80,
                                                          0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
alignas(16) inline constexpr uint8_t kBlueLast[16] = {0x80, 10, 0x80, 0x80, 12, 0x80, 0x80, 14,
                                                      0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

}  // namespace cdr

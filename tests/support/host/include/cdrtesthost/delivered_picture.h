// A whole preview as the row calls delivered it, for tests to compare.
#pragma once

#include <cstdint>
#include <vector>

#include "cdrreader.h"

namespace cdrtesthost {

struct DeliveredPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 0;
    int32_t rowBytes = 0;
    int32_t pixelKind = 0;
    std::vector<uint8_t> palette;             // red, green, blue per entry
    std::vector<std::vector<uint8_t>> rows;   // in delivery (stored) order
    std::vector<int32_t> results;             // every row call's result, the last -1
};

// Takes every row of picture until a call returns -1 or maxCalls are made.
DeliveredPicture takeRows(CDRobject* picture, int32_t paletteEntries, int64_t maxCalls = INT64_MAX);

// The delivered rows as red, green, blue per pixel, top row first: palette
// indices looked up, rows turned the right way up. Rows the picture did not
// deliver are black. Uses the bitmap's convention that a positive height
// stores the bottom row first.
std::vector<uint8_t> toRgbTopDown(const DeliveredPicture& picture);

}  // namespace cdrtesthost

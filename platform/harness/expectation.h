// What the native build delivered for one drawing, as the fixture writer
// wrote it: lines of a key and its values, rows and palette in hex.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Expectation {
    int32_t padMono = 0;
    int32_t rewindAfter = -1;
    int32_t maxRead = 0;
    bool opens = false;
    int32_t pixelKind = 0, boundsRight = 0, boundsBottom = 0;
    uint64_t widthInchesBits = 0, heightInchesBits = 0;   // the doubles' 64 bits
    int32_t width = 0, height = 0, bitCount = 0, rowBytes = 0, objectPixelKind = 0;
    int32_t paletteEntries = 0;
    std::vector<uint8_t> palette;   // red, green, blue per entry
    std::vector<int32_t> results;   // every row call's result, the last -1
    std::vector<std::vector<uint8_t>> rows;
};

// Reads path; false with a reason in *error when it cannot.
bool readExpectation(const std::string& path, Expectation* out, std::string* error);
bool readWholeFile(const std::string& path, std::vector<uint8_t>* out);

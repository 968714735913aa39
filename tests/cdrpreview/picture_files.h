// Reads the pictures the tool writes, independently of it, as RGB top row
// first, with what the file says of its own form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace clitest {

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // top row first
    int32_t bits = 0;          // bits per pixel (PNG: bit depth) as stored
    bool paletted = false;
    std::string error;         // set when the file could not be read
};

Picture readPng(const std::string& path);
Picture readBmp(const std::string& path);
Picture readPpm(const std::string& path);
// By the file's first bytes.
Picture readPicture(const std::string& path);

// Reads a PNG of any size a row at a time (as RGB, top row first), for
// pictures too large to hold or past libpng's default limits; the size in
// *header. False with the reason in header->error.
bool forEachPngRow(const std::string& path, Picture* header,
                   const std::function<void(int32_t y, const uint8_t* rgb)>& row);

// The colour of pixel (x, y) as 0xRRGGBB.
uint32_t colourAt(const Picture& picture, int32_t x, int32_t y);

}  // namespace clitest

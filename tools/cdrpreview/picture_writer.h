// Writers of output pictures. Rows come in stored order, the bottom row
// first; the picture written is the right way up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "options.h"

namespace cdrpreview {

// What is written: palette indices of 1, 4 or 8 bits, or 24-bit RGB.
struct PictureLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 24;
    std::vector<uint8_t> palette;  // red, green, blue per entry, for indices
    bool scaled = false;           // a thumbnail: written for speed over size

    bool indexed() const { return bits != 24; }
    size_t rowBytes() const { return (static_cast<size_t>(width) * static_cast<size_t>(bits) + 7) / 8; }
    int32_t paletteEntries() const { return static_cast<int32_t>(palette.size() / 3); }
};

class PictureWriter {
public:
    virtual ~PictureWriter() = default;
    // Takes the next row (rowBytes bytes) in stored order.
    virtual bool writeRow(const uint8_t* row) = 0;
    // Completes the picture once all its rows are in.
    virtual bool finish() = 0;
    // What went wrong, once writeRow or finish said false.
    const std::string& error() const { return error_; }

protected:
    bool fail(const std::string& what) {
        error_ = what;
        return false;
    }
    // Writes count bytes, or fails with the system's reason.
    bool put(std::FILE* file, const void* bytes, size_t count);
    // Flushes file, or fails with the system's reason.
    bool flush(std::FILE* file);

private:
    std::string error_;
};

// Rows held the right way up for formats written top row first: one copy of
// the picture.
class FlippedPicture {
public:
    explicit FlippedPicture(const PictureLayout& layout);
    // Places the next stored-order row; extra rows are ignored.
    void put(const uint8_t* row);
    const uint8_t* topDownRow(int32_t y) const { return bytes_.data() + static_cast<size_t>(y) * rowBytes_; }

private:
    size_t rowBytes_;
    int32_t height_;
    int32_t placed_ = 0;
    std::vector<uint8_t> bytes_;
};

// A writer of a format that stores its top row first: it holds the picture
// until finish writes it.
class HeldPictureWriter : public PictureWriter {
public:
    HeldPictureWriter(std::FILE* file, const PictureLayout& layout) : file_(file), layout_(layout), picture_(layout) {}
    bool writeRow(const uint8_t* row) override {
        picture_.put(row);
        return true;
    }

protected:
    std::FILE* file_;
    PictureLayout layout_;
    FlippedPicture picture_;
};

// A writer of format into file for layout. PPM takes RGB layouts only.
std::unique_ptr<PictureWriter> makeBmpWriter(std::FILE* file, const PictureLayout& layout);
std::unique_ptr<PictureWriter> makePpmWriter(std::FILE* file, const PictureLayout& layout);
std::unique_ptr<PictureWriter> makePngWriter(std::FILE* file, const PictureLayout& layout);
std::unique_ptr<PictureWriter> makeWriter(Format format, std::FILE* file, const PictureLayout& layout);

}  // namespace cdrpreview

// Writers of output pictures. Rows come in stored order, the bottom row
// first; the picture written is the right way up. Memory stays bounded
// whatever the picture's size: rows a format stores top row first are
// spooled and read back in bands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "picture_format.h"
#include "row_spool.h"

namespace cdrpreview {

// What is written: palette indices of 1, 4 or 8 bits, or 24-bit RGB.
struct PictureLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 24;
    std::vector<uint8_t> palette;  // red, green, blue per entry, for indices
    bool thumbnail = false;        // from --size, scaled or not: written for speed over size

    bool indexed() const { return bits != 24; }
    size_t rowBytes() const { return (static_cast<size_t>(width) * static_cast<size_t>(bits) + 7) / 8; }
    int32_t paletteEntries() const { return static_cast<int32_t>(palette.size() / 3); }
};

// Where a writer puts the picture.
struct WriterOutput {
    std::FILE* file = nullptr;
    bool seekable = false;        // rows may be placed out of order, and the end set by truncating
    std::string scratchFolder;    // for an unlinked file of spooled rows
    size_t bandBytes = size_t{16} << 20;  // rows held in memory at once, in bytes (at least one row is)
};

class PictureWriter {
public:
    virtual ~PictureWriter() = default;
    // Takes the next row (rowBytes bytes) in stored order.
    virtual bool writeRow(const uint8_t* row) = 0;
    // Completes the picture: every row not written is a copy of blank.
    virtual bool finish(const uint8_t* blank) = 0;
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
    // Flushes file and sets its length (the bytes added read as zeros and
    // take no room where the file system keeps holes).
    bool flushAndExtend(std::FILE* file, uint64_t length);

private:
    std::string error_;
};

// A writer that spools the rows it is given (they come bottom row first)
// and encodes the picture top row first once they are complete: PNG.
class SpoolingWriter : public PictureWriter {
public:
    SpoolingWriter(const WriterOutput& out, const PictureLayout& layout)
        : file_(out.file), layout_(layout), spool_(layout.rowBytes(), out.scratchFolder, out.bandBytes) {}

    bool writeRow(const uint8_t* row) override {
        if (spool_.count() >= layout_.height) return true;
        return spool_.add(row) || fail(spool_.error());
    }
    bool finish(const uint8_t* blank) override { return encodeRows(blank); }

protected:
    // Writes the picture: the rows spooled, under as many copies of blank
    // as complete its height.
    virtual bool encodeRows(const uint8_t* blank) = 0;

    std::FILE* file_;
    PictureLayout layout_;
    RowSpool spool_;
};

// A writer of format into out for layout. PPM takes RGB layouts only.
std::unique_ptr<PictureWriter> makeBmpWriter(const WriterOutput& out, const PictureLayout& layout);
std::unique_ptr<PictureWriter> makePpmWriter(const WriterOutput& out, const PictureLayout& layout);
std::unique_ptr<PictureWriter> makePngWriter(const WriterOutput& out, const PictureLayout& layout);
std::unique_ptr<PictureWriter> makeWriter(Format format, const WriterOutput& out, const PictureLayout& layout);

// Why a picture of layout cannot be written in format at all, or empty.
std::string formatRefusal(Format format, const PictureLayout& layout);

}  // namespace cdrpreview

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

#include "cdrpicture.h"
#include "options.h"

namespace cdrpreview {

// What is written: palette indices of 1, 4 or 8 bits, or 24-bit RGB.
struct PictureLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 24;
    std::vector<uint8_t> palette;  // red, green, blue per entry, for indices
    bool thumbnail = false;        // from --size, scaled or not: written for speed over size

    bool indexed() const { return bits != 24; }
    // Whether rows that never arrived are written blank to complete the
    // picture: only within the picture library's default pixel limit, so
    // that a few bytes claiming a huge picture never make one. Otherwise a
    // picture whose rows stop is cut to the rows written.
    bool takesBlankRest() const {
        return static_cast<int64_t>(width) * static_cast<int64_t>(height) <= CDRP_DEFAULT_MAX_PIXELS;
    }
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
    // Completes the picture as the rows written, for a layout that does not
    // take a blank rest: its height becomes their count, at least one.
    virtual bool finishCut() = 0;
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

// Rows kept in stored order and given back top row first: in memory up to
// a band of rows, past that in an unlinked file in a scratch folder, read
// back a band at a time.
class RowSpool {
public:
    RowSpool(size_t rowBytes, const WriterOutput& out);
    ~RowSpool();
    RowSpool(const RowSpool&) = delete;
    RowSpool& operator=(const RowSpool&) = delete;

    bool add(const uint8_t* row);
    int64_t count() const { return count_; }
    // The rows added, last added first, one a call; null once none are
    // left or when one cannot be read back (error() says why).
    const uint8_t* takeLast();
    // The same in the order added. A spool is read one way only.
    const uint8_t* takeFirst();
    const std::string& error() const { return error_; }

private:
    bool spill();
    // Reads rows [first, first + rows) of the file into the band.
    bool load(int64_t first, size_t rows);
    bool fail(int number);

    size_t rowBytes_;
    std::string scratchFolder_;
    size_t bandRows_;
    std::vector<uint8_t> band_;   // rows not yet spilled, or the band being given back
    size_t inBand_ = 0;           // rows held in band_
    int64_t count_ = 0;           // rows added
    int64_t spilled_ = 0;         // rows in the file
    int64_t left_ = -1;           // rows still to give back; -1 before the first take
    int64_t loadedFirst_ = 0;     // taking first: the row at the band's start
    int fd_ = -1;
    std::string error_;
};

// The rows of a picture top row first: its blank top rows (those that never
// arrived), then the spooled ones.
class TopDownRows {
public:
    TopDownRows(RowSpool& spool, int32_t height, const uint8_t* blank)
        : spool_(spool), blankRows_(height - spool.count()), blank_(blank) {}
    // Blank rows still to come before the spooled ones.
    int64_t blankRows() const { return blankRows_; }
    const uint8_t* next() {
        if (blankRows_ > 0) {
            blankRows_ -= 1;
            return blank_;
        }
        return spool_.takeLast();
    }

private:
    RowSpool& spool_;
    int64_t blankRows_;
    const uint8_t* blank_;
};

// A writer that spools the rows it is given (they come bottom row first)
// and encodes the picture top row first once they are complete: PNG.
class SpoolingWriter : public PictureWriter {
public:
    SpoolingWriter(const WriterOutput& out, const PictureLayout& layout)
        : file_(out.file), layout_(layout), spool_(layout.rowBytes(), out) {}

    bool writeRow(const uint8_t* row) override {
        if (spool_.count() >= layout_.height) return true;
        return spool_.add(row) || fail(spool_.error());
    }
    bool finish(const uint8_t* blank) override { return encodeRows(blank); }
    // The picture is as high as the rows spooled.
    bool finishCut() override {
        layout_.height = static_cast<int32_t>(spool_.count());
        return encodeRows(nullptr);
    }

protected:
    // Writes the picture: the rows spooled, under as many copies of blank
    // as complete its height (none once cut).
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

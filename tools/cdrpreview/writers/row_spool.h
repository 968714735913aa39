// The rows of a picture kept until it can be written top row first: a
// band in memory, the rest in an unlinked scratch file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cdrpreview {

// Rows kept in stored order and given back top row first: in memory up to
// a band of rows (bandBytes, at least one row), past that in an unlinked
// file in scratchFolder, read back a band at a time.
class RowSpool {
public:
    RowSpool(size_t rowBytes, const std::string& scratchFolder, size_t bandBytes);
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

}  // namespace cdrpreview

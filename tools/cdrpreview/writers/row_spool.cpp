/*
 * Rows gather in a band in memory, and when a row arrives to a full band, the band is appended to
 * a scratch file and reused. Taking rows back uses that same band as the read buffer, so all adds
 * must come before the first take. A picture that fits one band never touches the disk.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "row_spool.h"
#include "../system/platform.h"

namespace cdrpreview {

// The inner max avoids dividing by zero for empty rows; the outer one keeps a row longer than
// bandBytes workable, as a band of one.
RowSpool::RowSpool(size_t rowBytes, const std::string& scratchFolder, size_t bandBytes)
    : rowBytes_(rowBytes), scratchFolder_(scratchFolder),
      bandRows_(std::max<size_t>(1, bandBytes / std::max<size_t>(rowBytes, 1))) {}

RowSpool::~RowSpool() {
    if (fd_ >= 0) closeFile(fd_);
}

bool RowSpool::fail(int number) {
    error_ = std::strerror(number);
    return false;
}

// Writes the rows held to the end of the file.
bool RowSpool::spill() {
    if (fd_ < 0 && (fd_ = scratchFile(scratchFolder_)) < 0) return fail(errno);
    const char* bytes = reinterpret_cast<const char*>(band_.data());
    size_t count = inBand_ * rowBytes_;
    int64_t at = spilled_ * static_cast<int64_t>(rowBytes_);
    while (count > 0) {
        const int64_t wrote = writeAt(fd_, bytes, count, at);
        if (wrote < 0 && errno == EINTR) continue;
        // A write of nothing sets no errno, so it counts as EIO; retrying it could loop forever.
        if (wrote <= 0) return fail(wrote < 0 ? errno : EIO);
        bytes += wrote;
        count -= static_cast<size_t>(wrote);
        at += wrote;
    }
    spilled_ += static_cast<int64_t>(inBand_);
    inBand_ = 0;
    return true;
}

bool RowSpool::add(const uint8_t* row) {
    if (band_.empty()) band_.resize(std::min<size_t>(bandRows_, 64) * rowBytes_);
    // Spilling waits for the next row, so the last band stays in memory and takeLast() starts
    // without a read.
    if (inBand_ == bandRows_ && !spill()) return false;
    // Doubling stops at the full band: with bandRows_ 100, room goes from 64 rows to 100.
    if ((inBand_ + 1) * rowBytes_ > band_.size()) band_.resize(std::min(2 * band_.size(), bandRows_ * rowBytes_));
    std::memcpy(band_.data() + inBand_ * rowBytes_, row, rowBytes_);
    inBand_ += 1;
    count_ += 1;
    return true;
}

bool RowSpool::load(int64_t first, size_t rows) {
    band_.resize(std::max(band_.size(), rows * rowBytes_));
    char* bytes = reinterpret_cast<char*>(band_.data());
    size_t count = rows * rowBytes_;
    int64_t at = first * static_cast<int64_t>(rowBytes_);
    while (count > 0) {
        const int64_t got = readAt(fd_, bytes, count, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return fail(got < 0 ? errno : EIO);
        bytes += got;
        count -= static_cast<size_t>(got);
        at += got;
    }
    inBand_ = rows;
    return true;
}

const uint8_t* RowSpool::takeLast() {
    if (left_ < 0) left_ = count_;
    if (left_ == 0) return nullptr;
    if (inBand_ == 0) {
        // The band before the rows given back so far, from the file.
        const size_t rows = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(bandRows_)));
        // With ten rows and bands of four, rows 9 and 8 come from memory, then rows 4 to 7 are
        // loaded, then 0 to 3.
        if (!load(left_ - static_cast<int64_t>(rows), rows)) return nullptr;
    }
    inBand_ -= 1;
    left_ -= 1;
    return band_.data() + inBand_ * rowBytes_;
}

const uint8_t* RowSpool::takeFirst() {
    if (left_ < 0) {
        // Rows partly in the file go there whole, to be read back in order.
        if (fd_ >= 0 && inBand_ > 0 && !spill()) return nullptr;
        left_ = count_;
        loadedFirst_ = 0;
    }
    if (left_ == 0) return nullptr;
    const int64_t next = count_ - left_;
    // Here inBand_ stays the size of the loaded band, so this holds once its last row is given.
    // Without a file, the band already starts at row 0.
    if (fd_ >= 0 && next == loadedFirst_ + static_cast<int64_t>(inBand_)) {
        const size_t rows = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(bandRows_)));
        if (!load(next, rows)) return nullptr;
        loadedFirst_ = next;
    }
    left_ -= 1;
    return band_.data() + static_cast<size_t>(next - loadedFirst_) * rowBytes_;
}

}  // namespace cdrpreview

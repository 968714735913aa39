/*
 * Opens a path or standard input and picks the stream by what the descriptor turns out to be: a
 * FileStream for a regular file, a PipeStream for other input, and an error for a folder.
 * PipeStream imitates seeking by tracking two offsets, position_ for the next read and consumed_
 * for what has left the descriptor.
 */
#include "input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cdrpreview {

PipeStream::~PipeStream() {
    if (fd_ > STDERR_FILENO) ::close(fd_);
}

int32_t PipeStream::takeNew(uint8_t* dest, int32_t count) {
    int32_t got = 0;
    // A pipe may deliver less than asked, so reading goes on until count is reached or read gives
    // nothing more.
    while (got < count) {
        const ssize_t n = ::read(fd_, dest + got, static_cast<size_t>(count - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<int32_t>(n);
    }
    // Must be worked out before consumed_ moves: with 63488 bytes consumed and 4096 new, 2048 are
    // kept. Past the prefix the result is not positive and nothing is added.
    const int64_t keep = std::min<int64_t>(got, static_cast<int64_t>(kKeptBytes) - consumed_);
    if (keep > 0) kept_.insert(kept_.end(), dest, dest + keep);
    consumed_ += got;
    return got;
}

int32_t PipeStream::readBytes(void* dest, int32_t count) {
    auto* out = static_cast<uint8_t*>(dest);
    int32_t placed = 0;
    if (position_ < consumed_) {
        const int64_t fromKept = std::min<int64_t>(count, consumed_ - position_);
        std::memcpy(out, kept_.data() + position_, static_cast<size_t>(fromKept));
        placed = static_cast<int32_t>(fromKept);
    }
    if (placed < count) placed += takeNew(out + placed, count - placed);
    position_ += placed;
    return placed;
}

bool PipeStream::seekTo(int64_t target) {
    if (target < consumed_) {
        if (target >= static_cast<int64_t>(kept_.size())) return false;  // dropped already
        position_ = target;
        return true;
    }
    uint8_t scratch[4096];
    while (consumed_ < target) {
        const int64_t want = std::min<int64_t>(sizeof scratch, target - consumed_);
        if (takeNew(scratch, static_cast<int32_t>(want)) == 0) break;
    }
    position_ = target;  // past the end, reads give nothing, as in a file
    return true;
}

namespace {

std::unique_ptr<cdrhost::Stream> streamOver(int fd, std::string* error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = "it is a folder (use -r to convert the drawings in it)";
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) return std::make_unique<PipeStream>(fd);
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<cdrhost::FileStream>(file);
}

}  // namespace

std::unique_ptr<cdrhost::Stream> openInput(const std::string& name, std::string* error) {
    // Standard input is duplicated so that closing the stream's descriptor leaves the original
    // open.
    const int fd = name == "-" ? ::dup(STDIN_FILENO) : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    auto stream = streamOver(fd, error);
    // streamOver leaves the descriptor open when it fails, so it is closed here.
    if (!stream && fd >= 0) ::close(fd);
    return stream;
}

}  // namespace cdrpreview

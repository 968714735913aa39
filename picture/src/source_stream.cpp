#include "source_stream.h"

#include <algorithm>
#include <cstring>

namespace cdrpicture {

SourceStream::SourceStream(const uint8_t* bytes, size_t size) : memory_(bytes), memorySize_(size) {}

SourceStream::SourceStream(ReadFunction read, SeekFunction seek)
    : read_(std::move(read)), seek_(std::move(seek)), forwardOnly_(!seek_) {}

int64_t SourceStream::readFromSource(uint8_t* dest, int64_t count) {
    if (nothingThere_) return 0;
    if (memory_ != nullptr || read_ == nullptr) {
        const int64_t size = static_cast<int64_t>(memorySize_);
        const int64_t n = position_ >= size ? 0 : std::min(count, size - position_);
        if (n > 0) std::memcpy(dest, memory_ + position_, static_cast<size_t>(n));
        return n;
    }
    if (forwardOnly_) return readForwardOnly(dest, count);
    return readFully(dest, count);
}

// Reads until count bytes are in or the source ends or fails: a short read
// is not the end.
int64_t SourceStream::readFully(uint8_t* dest, int64_t count) {
    int64_t got = 0;
    while (got < count) {
        const int64_t n = read_(dest + got, static_cast<size_t>(count - got));
        if (n < 0) readFailed_ = true;
        if (n <= 0) break;
        got += std::min(n, count - got);
    }
    return got;
}

// Takes up to count new bytes from the source, keeping those that fall in
// the kept prefix.
int64_t SourceStream::takeNew(uint8_t* dest, int64_t count) {
    const int64_t got = readFully(dest, count);
    const int64_t keep = std::min(got, kKeptBytes - consumed_);
    if (keep > 0) kept_.insert(kept_.end(), dest, dest + keep);
    consumed_ += got;
    return got;
}

// Serves what lies in the kept prefix first; bytes between the prefix and
// what was taken already are gone, so a read that reaches them stops there.
int64_t SourceStream::readForwardOnly(uint8_t* dest, int64_t count) {
    int64_t placed = 0;
    const int64_t keptSize = static_cast<int64_t>(kept_.size());
    if (position_ < keptSize) {
        placed = std::min(count, keptSize - position_);
        std::memcpy(dest, kept_.data() + position_, static_cast<size_t>(placed));
    }
    const int64_t at = position_ + placed;
    if (placed < count && at == consumed_) placed += takeNew(dest + placed, count - placed);
    return placed;
}

bool SourceStream::skipForwardTo(int64_t target) {
    uint8_t scratch[4096];
    while (consumed_ < target) {
        const int64_t want = std::min<int64_t>(sizeof scratch, target - consumed_);
        if (takeNew(scratch, want) == 0) break;
    }
    return true;  // past the end, reads give nothing, as in a file
}

int32_t SourceStream::readBytes(void* dest, int32_t count) {
    auto* out = static_cast<uint8_t*>(dest);
    const int64_t at = position_;
    const int64_t n = readFromSource(out, count);
    position_ += n;
    observe(at, out, n);
    return static_cast<int32_t>(n);
}

// A source that refuses a position has nothing there to read: as with a
// file's seek past its end, the position is taken and reads give nothing
// until the next seek, so every form of source gives the same outcome.
void SourceStream::placeSource(int64_t target) {
    nothingThere_ = memory_ == nullptr && read_ != nullptr && !seek_(target);
}

bool SourceStream::seekTo(int64_t target) {
    if (forwardOnly_) {
        // Going back works while every byte taken is still kept.
        if (target < consumed_ && consumed_ > static_cast<int64_t>(kept_.size())) return false;
        if (target > consumed_) skipForwardTo(target);
    } else {
        placeSource(target);
    }
    position_ = target;
    lastSeek_ = target;
    sinceSeek_.clear();
    sinceSeekWhole_ = true;
    if (walk_ != nullptr && target <= walkFrom_) {
        walk_->restart();
        walked_ = walkFrom_;
    }
    return true;
}

void SourceStream::observe(int64_t at, const uint8_t* bytes, int64_t count) {
    if (count <= 0) return;
    if (at < kStartBytes && static_cast<int64_t>(start_.size()) >= at) {
        const int64_t from = static_cast<int64_t>(start_.size()) - at;
        const int64_t upTo = std::min(count, kStartBytes - at);
        if (from < upTo) start_.insert(start_.end(), bytes + from, bytes + upTo);
    }
    if (walk_ == nullptr && sinceSeekWhole_) {
        if (sinceSeek_.size() + static_cast<size_t>(count) <= kSinceSeekBytes) {
            sinceSeek_.insert(sinceSeek_.end(), bytes, bytes + count);
        } else {
            sinceSeekWhole_ = false;
            sinceSeek_.clear();
        }
    }
    if (walk_ != nullptr && at <= walked_ && at + count > walked_) {
        const int64_t from = walked_ - at;
        walk_->take(bytes + from, count - from);
        walked_ = at + count;
    }
}

bool SourceStream::watchPixelData(int64_t position, cdr::RunLengthWalk* walk) {
    walk_ = walk;
    walkFrom_ = position;
    walked_ = position;
    walk->restart();
    const bool atHand = lastSeek_ == position && sinceSeekWhole_ &&
                        position + static_cast<int64_t>(sinceSeek_.size()) == position_;
    if (atHand) {
        walk->take(sinceSeek_.data(), static_cast<int64_t>(sinceSeek_.size()));
        walked_ = position_;
    }
    sinceSeek_.clear();
    sinceSeek_.shrink_to_fit();
    return atHand;
}

int64_t SourceStream::readStartAgain(uint8_t* dest, int64_t count) {
    const int64_t saved = position_;
    // A source that cannot go back to its start cannot say what it holds.
    if (!seekTo(0) || nothingThere_) return -1;
    int64_t got = 0;
    while (got < count) {
        const int64_t n = readFromSource(dest + got, count - got);
        if (n <= 0) break;
        position_ += n;
        got += n;
    }
    position_ = saved;
    if (!forwardOnly_) placeSource(saved);
    return got;
}

}  // namespace cdrpicture

// The host stream the library hands the reader: bytes from memory, from
// read and seek functions, or from read alone (a pipe), whose first bytes
// are kept so the reader can go back to its preview's header. It also keeps
// a copy of the drawing's start as the reader reads it, and shows the pixel
// data to a run-length walk as it goes by.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cdrhost/stream.h"
#include "rows/window_sizes.h"
#include "run_length_walk.h"

namespace cdrpicture {

class SourceStream : public cdrhost::Stream {
public:
    using ReadFunction = std::function<int64_t(void* dest, size_t count)>;
    using SeekFunction = std::function<bool(int64_t position)>;

    // Bytes a stream without seek keeps from its start.
    static constexpr int64_t kKeptBytes = 64 * 1024;
    // Bytes of the drawing's start copied as they are read: the start and
    // the longest header.
    static constexpr int64_t kStartBytes = 34 + 108;

    // Over bytes that stay put while the stream lives.
    SourceStream(const uint8_t* bytes, size_t size);
    // Over read and, when given, seek; without seek the first kKeptBytes are kept.
    SourceStream(ReadFunction read, SeekFunction seek);

    // The drawing's first bytes as far as the reader has read them.
    const std::vector<uint8_t>& start() const { return start_; }
    // Reads up to count bytes from the drawing's start again, past what the
    // reader read; -1 when the stream cannot go back there.
    int64_t readStartAgain(uint8_t* dest, int64_t count);

    // Shows the bytes from position on to walk, from now on, and those read
    // since the last seek when that seek went to position (the window the
    // reader filled at open); a rewind to there restarts it. False when
    // bytes from position on were read already and are not at hand: the walk
    // then starts with the next rewind.
    bool watchPixelData(int64_t position, cdr::RunLengthWalk* walk);
    // True once a read has failed (not ended: failed), or the source threw
    // something other than a failed allocation (outOfMemory says that).
    bool readFailed() const { return readFailed_ || threw(); }

protected:
    int32_t readBytes(void* dest, int32_t count) override;
    bool seekTo(int64_t position) override;
    int64_t position() const override { return position_; }

private:
    int64_t readFromSource(uint8_t* dest, int64_t count);
    int64_t readFully(uint8_t* dest, int64_t count);
    int64_t readForwardOnly(uint8_t* dest, int64_t count);
    int64_t takeNew(uint8_t* dest, int64_t count);
    bool skipForwardTo(int64_t target);
    void placeSource(int64_t target);
    void observe(int64_t at, const uint8_t* bytes, int64_t count);

    const uint8_t* memory_ = nullptr;
    size_t memorySize_ = 0;
    ReadFunction read_;
    SeekFunction seek_;
    bool forwardOnly_ = false;

    std::vector<uint8_t> kept_;  // the first bytes of a forward-only source
    int64_t consumed_ = 0;       // bytes taken from a forward-only source
    int64_t position_ = 0;
    bool readFailed_ = false;
    bool nothingThere_ = false;  // the source refused the last seek: reads give nothing

    std::vector<uint8_t> start_;
    cdr::RunLengthWalk* walk_ = nullptr;
    int64_t walkFrom_ = 0;
    int64_t walked_ = 0;  // the next position the walk expects

    // Bytes read since the last seek, while no walk watches: at most one
    // window fill of the reader.
    static constexpr size_t kSinceSeekBytes = cdr::kWindowFillBytes;
    int64_t lastSeek_ = -1;
    std::vector<uint8_t> sinceSeek_;
    bool sinceSeekWhole_ = true;
};

}  // namespace cdrpicture

// Where a drawing's bytes come from: a file, or standard input.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cdrhost/stream.h"

namespace cdrpreview {

// A stream over input that cannot seek (a pipe, a terminal). Its first bytes
// are kept, so the reader can go back to the preview's header; a seek
// forward reads and drops the bytes in between. Never holds more than the
// kept prefix.
class PipeStream : public cdrhost::Stream {
public:
    static constexpr size_t kKeptBytes = 64 * 1024;
    explicit PipeStream(int fd) : fd_(fd) {}
    ~PipeStream() override;

protected:
    int32_t readBytes(void* dest, int32_t count) override;
    bool seekTo(int64_t position) override;
    int64_t position() const override { return position_; }

private:
    // Reads up to count new bytes from the descriptor into dest, keeping
    // those that fall in the prefix.
    int32_t takeNew(uint8_t* dest, int32_t count);

    int fd_;
    std::vector<uint8_t> kept_;
    int64_t position_ = 0;  // where the next read starts
    int64_t consumed_ = 0;  // bytes taken from the descriptor
};

// Opens "-" (standard input) or a path; null with the reason in *error.
std::unique_ptr<cdrhost::Stream> openInput(const std::string& name, std::string* error);

}  // namespace cdrpreview

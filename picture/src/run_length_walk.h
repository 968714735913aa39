// Follows the codes of run-length pixel data as its bytes go by, without
// the pixels, to tell why a picture's rows stopped before its last row: the
// picture's own end code (the rest is background, as the form has it), a
// jump the RLE8 row function does not follow, or neither (the data ran out).
// Fed the same bytes the row functions decode, in order, from the pixel
// data's start; it sees the first such code whatever the window read ahead.
// The picture library's own: the module does not build it.
#pragma once

#include <cstdint>

namespace cdr {

enum class RunLengthStop : int32_t { None, EndOfPicture, Jump };

class RunLengthWalk {
public:
    // compression is 1 (RLE8: jumps end the rows) or 2 (RLE4: jumps are followed).
    explicit RunLengthWalk(int32_t compression) : rle8_(compression == 1) {}

    void restart() { *this = RunLengthWalk(rle8_ ? 1 : 2); }
    void take(const uint8_t* bytes, int64_t count);
    // The first code that ends the rows, or None while none has come.
    RunLengthStop stop() const { return stop_; }

private:
    enum class Expect : uint8_t { Count, Value, DeltaRight, DeltaDown, RunBytes };

    bool rle8_;
    RunLengthStop stop_ = RunLengthStop::None;
    Expect expect_ = Expect::Count;
    uint8_t count_ = 0;
    int32_t runBytesLeft_ = 0;
};

}  // namespace cdr

/*
 * Steps through the codes as a state machine whose state lives in the members, so a code may be
 * split between two take calls. A pair with a zero count is an escape, and its second byte decides
 * what follows. Once stop_ is set, further bytes are ignored until restart.
 */
#include "run_length_walk.h"

#include "rows/run_length_codes.h"

// The codes are those the row functions decode (run_length_codes.h).

namespace cdr {
namespace {

int32_t paddedAbsoluteRunBytes(uint8_t pixels, bool rle8) {
    const int32_t bytes = absoluteRunBytes(pixels, !rle8);
    // An odd byte count is rounded up, 3 to 4; without the pad byte the next pair would be read
    // one byte off.
    return bytes + (bytes & 1);
}

}  // namespace

void RunLengthWalk::take(const uint8_t* bytes, int64_t count) {
    for (int64_t i = 0; i < count && stop_ == RunLengthStop::None; ++i) {
        const uint8_t b = bytes[i];
        switch (expect_) {
            case Expect::Count:
                count_ = b;
                expect_ = Expect::Value;
                break;
            case Expect::Value:
                expect_ = Expect::Count;
                if (count_ != 0 || b == 0) break;
                if (b == kEndOfPicture) {
                    stop_ = RunLengthStop::EndOfPicture;
                } else if (b == kDelta) {
                    if (rle8_) stop_ = RunLengthStop::Jump;
                    expect_ = Expect::DeltaRight;
                } else {
                    runBytesLeft_ = paddedAbsoluteRunBytes(b, rle8_);
                    expect_ = Expect::RunBytes;
                }
                break;
            case Expect::DeltaRight:
                expect_ = Expect::DeltaDown;
                break;
            case Expect::DeltaDown:
                expect_ = Expect::Count;
                break;
            case Expect::RunBytes: {
                // Skips what this buffer holds of the run, the loop's ++i covering the last byte:
                // with i = 4, count = 10 and 8 bytes left, i becomes 9 and 2 bytes wait for the
                // next call.
                const int64_t skip = count - i < runBytesLeft_ ? count - i : runBytesLeft_;
                runBytesLeft_ -= static_cast<int32_t>(skip);
                i += skip - 1;
                if (runBytesLeft_ == 0) expect_ = Expect::Count;
                break;
            }
        }
    }
}

}  // namespace cdr

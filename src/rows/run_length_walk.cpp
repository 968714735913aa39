#include "run_length_walk.h"

// The codes, byte pairs (count, value), as the RLE8 and RLE4 row functions
// read them:
//   count 1..255   a run; value holds its pixels
//   0, 0           end of row
//   0, 1           end of picture
//   0, 2           delta: two more bytes, right and down
//   0, 3..255      absolute run of value pixels (one a byte in RLE8, two in
//                  RLE4), padded to an even number of bytes

namespace cdr {
namespace {

constexpr uint8_t kEndOfPicture = 1;
constexpr uint8_t kDelta = 2;

int32_t absoluteRunBytes(uint8_t pixels, bool rle8) {
    const int32_t bytes = rle8 ? pixels : (pixels + 1) / 2;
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
                    runBytesLeft_ = absoluteRunBytes(b, rle8_);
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

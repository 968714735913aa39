/*
 * Retraces a run-length bitmap to learn which code ended its rows. ByteReader hands out the
 * stream's bytes, and whyRunLengthRowsStopped takes them in pairs, counting rows without decoding
 * pixels. Absolute runs are stepped over by their stored size, because one byte too many or too
 * few would make later pixels look like codes.
 */
#include "run_length_stop.h"

namespace cdrpreview {
namespace {

constexpr int32_t kRle8 = 1;

// Bytes read one at a time through a small buffer.
class ByteReader {
public:
    explicit ByteReader(HostStream* stream) : stream_(stream) {}

    // The next byte, or -1 at the end of the data.
    int next() {
        if (at_ == count_) {
            count_ = stream_->read(stream_, buffer_, sizeof buffer_);
            at_ = 0;
            if (count_ <= 0) {
                count_ = 0;
                return -1;
            }
        }
        return buffer_[at_++];
    }

    bool skip(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            if (next() < 0) return false;
        }
        return true;
    }

private:
    HostStream* stream_;
    uint8_t buffer_[4096];
    int32_t count_ = 0;
    int32_t at_ = 0;
};

// Stored bytes of an absolute run of n pixels, padded to an even count.
int32_t absoluteRunBytes(int32_t n, int32_t compression) {
    // RLE4 packs two pixels a byte: n = 5 takes 3 bytes, stored as 4. In RLE8 it takes 5, stored
    // as 6.
    const int32_t bytes = compression == kRle8 ? n : (n + 1) / 2;
    return bytes + (bytes & 1);
}

}  // namespace

RunLengthStop whyRunLengthRowsStopped(cdrhost::Stream& stream, int32_t pixelDataOffset, int32_t compression,
                                      int32_t height) {
    HostStream* s = stream.record();
    if (s->seek(s, pixelDataOffset, 0) == 0) return RunLengthStop::Unknown;
    ByteReader in(s);
    int64_t row = 0;
    while (row < height) {
        const int count = in.next();
        const int value = in.next();
        // Also catches a pair whose first byte was the data's last.
        if (value < 0) return RunLengthStop::DataEnded;
        // An encoded run repeats value for count pixels within the row, so its two bytes are all
        // there is to pass.
        if (count > 0) continue;
        switch (value) {
            case 0: row += 1; break;
            case 1: return RunLengthStop::EndOfPicture;
            case 2: {
                if (compression == kRle8) return RunLengthStop::Jump;
                const int right = in.next();
                const int down = in.next();
                if (right < 0 || down < 0) return RunLengthStop::DataEnded;
                row += down;
                break;
            }
            default:
                // Here value, 3 to 255, is a pixel count and not a code.
                if (!in.skip(absoluteRunBytes(value, compression))) return RunLengthStop::DataEnded;
        }
    }
    return RunLengthStop::Unknown;
}

}  // namespace cdrpreview

// The RLE4 row function against a plain pixel-at-a-time model of the same
// rules, on many random streams: runs and absolute runs from odd and even
// columns, past the row's end, deltas within and across rows, odd widths.
// Guards the fast paths that place runs a byte at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "cdr_builder.h"
#include "cdrhost/services.h"
#include "cdrhost/session.h"
#include "cdrhost/stream.h"

namespace {

using cdrtest::Bytes;

// One pixel at a time, as the rules are written.
class ModelRle4 {
public:
    ModelRle4(const Bytes& data, int64_t width, int32_t height)
        : data_(data), width_(width), rowEnd_((width + 1) / 2), height_(height) {}

    int32_t nextRow(Bytes& dest) {
        if (row_ >= height_) return -1;
        const int32_t result = height_ - row_ - 1;
        row_ += 1;
        dest.assign(static_cast<size_t>(rowEnd_), 0);
        x_ = 0;
        if (row_ < skipRow_) return result;
        if (row_ == skipRow_) {
            x_ = skipCol_;
            skipCol_ = skipRow_ = 0;
        }
        for (;;) {
            if (!has(2)) return end();
            const uint8_t count = data_[pos_], value = data_[pos_ + 1];
            if (rowIsFull() && count != 0 && value != 0) return result;
            pos_ += 2;
            if (count > 0) {
                for (int i = 0; i < count; ++i) place(dest, (i & 1) != 0 ? value & 15 : value >> 4);
                continue;
            }
            if (value == 0) return result;
            if (value == 1) {
                row_ = height_;
                return result;
            }
            if (value == 2) {
                if (!has(2)) return end();
                const uint8_t dx = data_[pos_], dy = data_[pos_ + 1];
                pos_ += 2;
                skipCol_ = x_ + dx;
                skipRow_ = row_ + dy;
                if (dy != 0) return result;
                x_ = skipCol_;
                skipCol_ = skipRow_ = 0;
                continue;
            }
            const size_t bytes = (value + 1) / 2;
            if (!has(bytes)) return end();
            if ((x_ & 1) == 0 && (x_ >> 1) + static_cast<int64_t>(bytes) <= rowEnd_) {
                // Whole bytes, so an odd run's spare low half comes along.
                std::memcpy(dest.data() + (x_ >> 1), data_.data() + pos_, bytes);
                x_ += value;
                pos_ += bytes + (bytes & 1);
                continue;
            }
            for (int i = 0; i < value; ++i) {
                const uint8_t b = data_[pos_ + i / 2];
                place(dest, (i & 1) != 0 ? b & 15 : b >> 4);
            }
            pos_ += bytes + (bytes & 1);
            if (pos_ > data_.size()) return end();
        }
    }

private:
    bool has(size_t k) const { return pos_ + k <= data_.size(); }
    bool rowIsFull() const { return (x_ >> 1) >= rowEnd_ || x_ >= width_; }
    int32_t end() {
        row_ = height_;
        return -1;
    }
    void place(Bytes& dest, int pixel) {
        if ((x_ >> 1) >= rowEnd_) return;
        dest[static_cast<size_t>(x_ >> 1)] |= static_cast<uint8_t>((x_ & 1) != 0 ? pixel : pixel << 4);
        x_ += 1;
    }

    const Bytes& data_;
    size_t pos_ = 0;
    int64_t width_, rowEnd_;
    int32_t height_, row_ = 0;
    int64_t x_ = 0, skipRow_ = 0, skipCol_ = 0;
};

// A random stream of every kind of code, ended by an end of picture.
Bytes randomStream(std::mt19937& rng, int codes) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Bytes out;
    for (int c = 0; c < codes; ++c) {
        const int kind = pick(10);
        if (kind < 4) {
            out.push_back(static_cast<uint8_t>(1 + (pick(4) == 0 ? pick(255) : pick(9))));
            out.push_back(static_cast<uint8_t>(pick(256)));
        } else if (kind < 7) {
            const int pixels = 3 + (pick(4) == 0 ? pick(253) : pick(12));
            out.insert(out.end(), {0, static_cast<uint8_t>(pixels)});
            const int bytes = (pixels + 1) / 2;
            for (int i = 0; i < bytes + (bytes & 1); ++i) out.push_back(static_cast<uint8_t>(pick(256)));
        } else if (kind == 7) {
            out.insert(out.end(), {0, 2, static_cast<uint8_t>(pick(12)), static_cast<uint8_t>(pick(6) == 0 ? pick(3) : 0)});
        } else {
            out.insert(out.end(), {0, 0});
        }
    }
    out.insert(out.end(), {0, 1});
    return out;
}

TEST(Rle4Reference, RowsMatchThePixelModel) {
    std::mt19937 rng(20261222);
    for (int trial = 0; trial < 3000; ++trial) {
        const int32_t width = 1 + static_cast<int32_t>(rng() % 48);
        const int32_t height = 1 + static_cast<int32_t>(rng() % 8);
        cdrtest::Dib dib;
        dib.width = width;
        dib.height = height;
        dib.bitCount = 4;
        dib.compression = 2;
        dib.between = cdrtest::storedPalette(16);
        dib.pixels = randomStream(rng, 1 + static_cast<int>(rng() % 40));

        cdrhost::MemoryStream stream(cdrtest::cdrFile(dib));
        cdrhost::Services services;
        SrcInfo info = cdrhost::makeSrcInfo(services.record(), 0);
        auto session = cdrhost::Session::open(stream, services, info);
        ASSERT_NE(session, nullptr);
        CDRobject* picture = session->nextPicture();
        ASSERT_NE(picture, nullptr);

        ModelRle4 model(dib.pixels, width, height);
        Bytes expected;
        for (int call = 0; call <= height; ++call) {
            Bytes got(static_cast<size_t>(picture->rowBytes), 0xCC);
            const int32_t result = cdrhost::Session::row(picture, got.data());
            const int32_t want = model.nextRow(expected);
            ASSERT_EQ(result, want) << "trial " << trial << " call " << call;
            if (want >= 0) {
                ASSERT_EQ(got, expected) << "trial " << trial << " call " << call;
            }
        }
    }
}

}  // namespace

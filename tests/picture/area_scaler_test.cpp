// The area scaler against a plain model of area averaging: every output
// pixel the rounded mean of the input it covers, parts of pixels counted by
// the part covered. Covers the 32-bit sums, the 64-bit ones of large
// pictures, and palette indices averaged through the palette with and
// without their packed column sums.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cdrpicture_scaler.hpp"

namespace {

using cdrpicture::AreaScaler;
using cdrpicture::Size;
using Bytes = std::vector<uint8_t>;

// Overlap of input pixel i and output pixel o along an axis of in input and
// out output pixels, in units of 1 / (in * out).
int64_t overlap(int64_t i, int64_t o, int64_t in, int64_t out) {
    const int64_t lo = std::max(i * out, o * in), hi = std::min((i + 1) * out, (o + 1) * in);
    return hi > lo ? hi - lo : 0;
}

// rgb: in.height rows of 3 * in.width bytes, first row first.
Bytes model(const Bytes& rgb, Size in, Size out) {
    Bytes result(3 * static_cast<size_t>(out.width) * out.height);
    const uint64_t area = uint64_t(in.width) * uint64_t(in.height);
    for (int32_t oy = 0; oy < out.height; ++oy) {
        const int64_t y0 = int64_t{oy} * in.height / out.height, y1 = (int64_t{oy} + 1) * in.height / out.height;
        for (int32_t ox = 0; ox < out.width; ++ox) {
            const int64_t x0 = int64_t{ox} * in.width / out.width, x1 = (int64_t{ox} + 1) * in.width / out.width;
            for (int c = 0; c < 3; ++c) {
                uint64_t sum = 0;
                for (int64_t y = y0; y <= y1 && y < in.height; ++y) {
                    const int64_t wy = overlap(y, oy, in.height, out.height);
                    for (int64_t x = x0; x <= x1 && x < in.width; ++x) {
                        sum += uint64_t(rgb[3 * (y * in.width + x) + c]) * uint64_t(wy * overlap(x, ox, in.width, out.width));
                    }
                }
                result[3 * (size_t(oy) * out.width + ox) + c] = static_cast<uint8_t>((sum + area / 2) / area);
            }
        }
    }
    return result;
}

template <typename Push>
Bytes scaled(Size in, Size out, Push push) {
    Bytes result;
    AreaScaler scaler(in, out);
    const AreaScaler::Emit emit = [&](const uint8_t* row) {
        result.insert(result.end(), row, row + 3 * static_cast<size_t>(out.width));
        return true;
    };
    for (int32_t y = 0; y < in.height; ++y) EXPECT_TRUE(push(scaler, y, emit));
    return result;
}

Bytes scaledRgb(const Bytes& rgb, Size in, Size out) {
    return scaled(in, out, [&](AreaScaler& s, int32_t y, const AreaScaler::Emit& emit) {
        return s.push(rgb.data() + 3 * static_cast<size_t>(y) * in.width, emit);
    });
}

Bytes scaledIndices(const Bytes& indices, const Bytes& palette, Size in, Size out) {
    return scaled(in, out, [&](AreaScaler& s, int32_t y, const AreaScaler::Emit& emit) {
        if (y == 0) s.setPalette(palette.data(), static_cast<int32_t>(palette.size() / 3));
        return s.pushIndices(indices.data() + static_cast<size_t>(y) * in.width, emit);
    });
}

Bytes randomBytes(size_t n, std::mt19937& random) {
    Bytes b(n);
    for (uint8_t& v : b) v = static_cast<uint8_t>(random());
    return b;
}

// Palette colours of each index, black past the palette's end.
Bytes coloursOf(const Bytes& indices, const Bytes& palette) {
    Bytes rgb;
    for (uint8_t i : indices) {
        for (int c = 0; c < 3; ++c) rgb.push_back(3u * i + c < palette.size() ? palette[3u * i + c] : 0);
    }
    return rgb;
}

TEST(AreaScaler, EverySizeUpTo40MatchesTheModel) {
    std::mt19937 random(11);
    for (int32_t inW = 1; inW <= 40; inW += 3) {
        for (int32_t inH = 1; inH <= 40; inH += 2) {
            const Bytes rgb = randomBytes(3 * size_t(inW) * inH, random);
            for (const Size out : {Size{1, 1}, Size{inW, inH}, Size{(inW + 1) / 2, (inH + 2) / 3},
                                   Size{std::max(1, inW * 2 / 3), std::max(1, inH - 1)}}) {
                ASSERT_EQ(scaledRgb(rgb, {inW, inH}, out), model(rgb, {inW, inH}, out))
                    << inW << "x" << inH << " to " << out.width << "x" << out.height;
            }
        }
    }
}

TEST(AreaScaler, PaletteIndicesGiveTheSameAsTheirColours) {
    std::mt19937 random(12);
    // A full palette, a short one (indices past it are black), and a picture
    // taller than the packed column sums take (those rows go as colours).
    for (const auto& [in, out, entries] : {std::tuple{Size{300, 200}, Size{97, 61}, 256},
                                           std::tuple{Size{33, 71}, Size{7, 16}, 20},
                                           std::tuple{Size{3, 9000}, Size{1, 257}, 256}}) {
        const Bytes palette = randomBytes(3 * size_t(entries), random);
        const Bytes indices = randomBytes(size_t(in.width) * in.height, random);
        const Bytes rgb = coloursOf(indices, palette);
        const Bytes expected = model(rgb, in, out);
        EXPECT_EQ(scaledIndices(indices, palette, in, out), expected) << in.width << "x" << in.height;
        EXPECT_EQ(scaledRgb(rgb, in, out), expected) << in.width << "x" << in.height;
    }
}

TEST(AreaScaler, LargePicturesUseWideSumsAndStillMatch) {
    // Over 2^23 pixels: the 64-bit sums; flat halves and a bright stripe so
    // large areas are averaged.
    const Size in{4100, 2100}, out{7, 5};
    Bytes rgb(3 * size_t(in.width) * in.height);
    for (int32_t y = 0; y < in.height; ++y) {
        for (int32_t x = 0; x < in.width; ++x) {
            uint8_t* p = &rgb[3 * (size_t(y) * in.width + x)];
            p[0] = x < in.width / 2 ? 255 : 3;
            p[1] = static_cast<uint8_t>(y % 7 == 0 ? 250 : 10);
            p[2] = static_cast<uint8_t>((x + y) & 0xFF);
        }
    }
    EXPECT_EQ(scaledRgb(rgb, in, out), model(rgb, in, out));
}

}  // namespace

// The RLE4 row function against the tests' reference decoder, a plain
// pixel-at-a-time reading of the same rules (tests/support), on many random
// streams: runs and absolute runs from odd and even columns, past the row's
// end, deltas within and across rows, odd widths. Guards the fast paths that
// place runs a byte at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cdr_builder.h"
#include "expected_rle_rows.h"
#include "cdrtesthost/services.h"
#include "cdrhost/session.h"
#include "cdrtesthost/stream.h"

namespace {

using cdrtest::Bytes;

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

TEST(Rle4Reference, RowsMatchTheReferenceDecoder) {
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

        cdrtesthost::MemoryStream stream(cdrtest::cdrFile(dib));
        cdrtesthost::Services services;
        SrcInfo info = cdrtesthost::makeSrcInfo(services.record(), 0);
        auto session = cdrhost::Session::open(stream, services, info);
        ASSERT_NE(session, nullptr);
        CDRobject* picture = session->nextPicture();
        ASSERT_NE(picture, nullptr);

        const std::vector<Bytes> expected = cdrtest::expectedRunLengthRows(
            4, cdrtest::StoredBytes(dib.pixels.data(), static_cast<int64_t>(dib.pixels.size())), width, height,
            INT64_MAX);
        for (int call = 0; call <= height; ++call) {
            Bytes got(static_cast<size_t>(picture->rowBytes), 0xCC);
            const int32_t result = cdrhost::Session::row(picture, got.data());
            const bool delivers = static_cast<size_t>(call) < expected.size();
            ASSERT_EQ(result, delivers ? height - 1 - call : -1) << "trial " << trial << " call " << call;
            if (delivers) {
                ASSERT_EQ(got, expected[static_cast<size_t>(call)]) << "trial " << trial << " call " << call;
            }
        }
    }
}

}  // namespace

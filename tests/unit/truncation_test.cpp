// A drawing cut short at every byte of its pixel data: each row call
// returns, no byte outside the row is written, the rows that come are the
// whole picture's, and after the first -1 the picture stays over.
#include <gtest/gtest.h>

#include "test_host.h"

namespace cdrtest {
namespace {

constexpr int32_t kWidth = 11;
constexpr int32_t kHeight = 6;

// Rows an uncompressed picture still delivers from avail bytes of pixels: the
// whole stored rows, and a last one that lacks only its alignment.
size_t rowsFromBytes(Form form, size_t avail) {
    size_t stored = 0;
    switch (form) {
        case Form::Pal1: stored = (kWidth + 7) / 8; break;
        case Form::Pal4: stored = (kWidth + 1) / 2; break;
        case Form::Pal8: stored = kWidth; break;
        case Form::Rgb24: stored = 3 * kWidth; break;
        default: stored = 2 * kWidth; break;
    }
    const size_t stride = (stored + 3) / 4 * 4;
    const size_t rows = avail / stride + (avail % stride >= stored ? 1 : 0);
    return std::min<size_t>(rows, kHeight);
}

class Truncated : public testing::TestWithParam<Form> {};

TEST_P(Truncated, AtEveryBytePositionEndsCleanly) {
    const Form form = GetParam();
    const bool runLength = form == Form::Rle8 || form == Form::Rle4;
    const Dib dib = patternPicture(form, kWidth, kHeight);
    const Bytes whole = wrapDib(dibBytes(dib), false);
    const size_t pixelsStart = 34 + dibHeader(dib).size() + dib.between.size();
    const auto complete = [&] {
        Opened o(whole);
        EXPECT_TRUE(o.open());
        return cdrhost::takeRows(o.picture(), 0);
    }();
    ASSERT_EQ(complete.rows.size(), static_cast<size_t>(kHeight));

    for (size_t keep = pixelsStart; keep < pixelsStart + dib.pixels.size(); ++keep) {
        Opened o(Bytes(whole.begin(), whole.begin() + static_cast<long>(keep)));
        ASSERT_TRUE(o.open()) << keep;
        CDRobject* p = o.picture();
        const size_t rowBytes = static_cast<size_t>(p->rowBytes);
        Bytes buffer(rowBytes + 32, 0xA7);
        size_t delivered = 0;
        bool ended = false;
        for (int call = 0; call < 2 * kHeight; ++call) {
            const int32_t result = p->getRow(p, buffer.data() + 16);
            for (size_t g = 0; g < 16; ++g) {
                ASSERT_EQ(buffer[g], 0xA7);
                ASSERT_EQ(buffer[16 + rowBytes + g], 0xA7);
            }
            if (result < 0) {
                ended = true;
                continue;
            }
            ASSERT_FALSE(ended) << "a row after the picture ended, cut at " << keep;
            const Bytes row(buffer.begin() + 16, buffer.begin() + 16 + static_cast<long>(rowBytes));
            ASSERT_EQ(row, complete.rows[delivered]) << "row " << delivered << " cut at " << keep;
            ++delivered;
        }
        EXPECT_TRUE(ended);
        if (runLength) {
            EXPECT_LT(delivered, static_cast<size_t>(kHeight)) << keep;
        } else {
            EXPECT_EQ(delivered, rowsFromBytes(form, keep - pixelsStart)) << keep;
        }
        EXPECT_TRUE(o.closedCleanly());
    }
}

INSTANTIATE_TEST_SUITE_P(EachForm, Truncated, testing::ValuesIn(kAllForms),
                         [](const testing::TestParamInfo<Form>& info) { return std::string(formName(info.param)); });

}  // namespace
}  // namespace cdrtest

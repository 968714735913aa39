// RLE8 rows: runs, absolute runs, escapes, and what falls past the row.
#include "row_table.h"

namespace cdrtest {
namespace {

class Rle8Rows : public testing::TestWithParam<RowCase> {};

// Eight bits with compression 1 selects the RLE8 rows.
TEST_P(Rle8Rows, DeliverAsEncoded) { checkRowCase(8, 1, GetParam()); }

// A pair is a count and a value; after a zero, 0 ends the row, 1 ends the picture and 3 or more
// starts an absolute run padded to an even length. Pixels past the row's end are dropped but their
// bytes are still consumed: after six pixels, an absolute run of 5 keeps 10 and 11 and skips the
// rest with its pad byte. In the delta case the call returns -1 although its row was written, and
// the next call reads the 3, 1 after the escape as a run of three ones, not as an offset.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rle8Rows,
    testing::Values(
        RowCase{"runThenEndOfRow", 8, 10, {3, 7, 0, 0},
                {{9, {7, 7, 7, 0, 0, 0, 0, 0}}}},
        RowCase{"endOfPictureOnTheSecondRow", 8, 10, {1, 1, 0, 0, 2, 2, 0, 1, 5, 5, 0, 0},
                {{9, {1, 0, 0, 0, 0, 0, 0, 0}}, {8, {2, 2, 0, 0, 0, 0, 0, 0}}, kNoRowWritten, kNoRowWritten}},
        RowCase{"absoluteRunsOddAndEven", 8, 3, {0, 3, 1, 2, 3, 99, 0, 0, 0, 4, 5, 6, 7, 8, 0, 0},
                {{2, {1, 2, 3, 0, 0, 0, 0, 0}}, {1, {5, 6, 7, 8, 0, 0, 0, 0}}}},
        RowCase{"deltaReturnsMinusOneAndDecodingGoesOn", 8, 10, {1, 5, 0, 2, 3, 1, 2, 6, 0, 0},
                {{-1, {5, 0, 0, 0, 0, 0, 0, 0}}, {8, {1, 1, 1, 6, 6, 0, 0, 0}}}},
        RowCase{"runPastTheRowEnd", 8, 2, {10, 4, 0, 0, 1, 9, 0, 1},
                {{1, {4, 4, 4, 4, 4, 4, 4, 4}}, {0, {9, 0, 0, 0, 0, 0, 0, 0}}, kNoRowWritten}},
        RowCase{"fullRowGoesOnUntilAnEscape", 8, 2, {8, 1, 3, 2, 0, 0, 2, 3, 0, 0},
                {{1, {1, 1, 1, 1, 1, 1, 1, 1}}, {0, {3, 3, 0, 0, 0, 0, 0, 0}}, kNoRowWritten}},
        RowCase{"absoluteRunPastTheRowEnd", 8, 2, {6, 1, 0, 5, 10, 11, 12, 13, 14, 0, 0, 0, 1, 9, 0, 0},
                {{1, {1, 1, 1, 1, 1, 1, 10, 11}}, {0, {9, 0, 0, 0, 0, 0, 0, 0}}}},
        RowCase{"oddWidthAlignmentIsNotPixels", 3, 2, {3, 4, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1},
                {{1, {4, 4, 4}}, {0, {1, 2, 3}}, kNoRowWritten}},
        RowCase{"endOfRowCodesPastTheLastRow", 4, 2, {0, 0, 0, 0, 0, 0, 0, 0},
                {{1, {0, 0, 0, 0}}, {0, {0, 0, 0, 0}}, kNoRowWritten, kNoRowWritten}}),
    rowCaseName);

TEST(Rle8RowsLong, RowsLongerThanOneWindowFill) {
    // 30,000 pixels a row: runs and absolute runs across many window fills.
    std::vector<Bytes> rows(3, Bytes(30000));
    for (size_t y = 0; y < rows.size(); ++y) {
        // Columns with x % 3 of 1 and 2 mostly share a value and the third differs, so short
        // repeats and single bytes alternate through the row.
        for (size_t x = 0; x < rows[y].size(); ++x) rows[y][x] = static_cast<uint8_t>((x / 7 + y) * (x % 3 == 0 ? 1 : 13));
    }
    Opened o(cdrFile(dibWithPixels(8, 1, 30000, 3, encodeRle8(rows))));
    ASSERT_TRUE(o.open());
    const auto got = allRows(o.picture());
    EXPECT_EQ(got.rows, rows);
    EXPECT_EQ(got.results, (std::vector<int32_t>{2, 1, 0, -1}));
}

}  // namespace
}  // namespace cdrtest

// RLE4 rows: alternating runs, absolute runs, deltas, and full rows.
#include "expected_rle_rows.h"
#include "row_table.h"

namespace cdrtest {
namespace {

class Rle4Rows : public testing::TestWithParam<RowCase> {};

TEST_P(Rle4Rows, DeliverAsEncoded) { checkRowCase(4, 2, GetParam()); }

Bytes zeros(size_t n) { return Bytes(n, 0); }

Bytes withBytes(Bytes row, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
    for (const auto& [at, value] : bytes) row[at] = value;
    return row;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rle4Rows,
    testing::Values(
        RowCase{"runsAlternateTheHalves", 16, 2, {5, 0x12, 2, 0x34, 0, 0},
                {{1, withBytes(zeros(8), {{0, 0x12}, {1, 0x12}, {2, 0x13}, {3, 0x40}})}}},
        RowCase{"absoluteRunsAndTheirAlignment", 16, 3, {0, 3, 0x12, 0x30, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0xEE, 0, 0},
                {{2, withBytes(zeros(8), {{0, 0x12}, {1, 0x30}})},
                 {1, withBytes(zeros(8), {{0, 0x12}, {1, 0x34}, {2, 0x50}})}}},
        RowCase{"deltaWithinTheRow", 16, 2, {2, 0x11, 0, 2, 4, 0, 1, 0xF0, 0, 0},
                {{1, withBytes(zeros(8), {{0, 0x11}, {3, 0xF0}})}}},
        RowCase{"deltaAcrossRows", 16, 6, {2, 0x11, 0, 2, 2, 3, 1, 0xA0, 0, 0},
                {{5, withBytes(zeros(8), {{0, 0x11}})},
                 {4, zeros(8)},
                 {3, zeros(8)},
                 {2, withBytes(zeros(8), {{2, 0xA0}})}}},
        RowCase{"fullRowLeavesARunForTheNextRow", 4, 3, {4, 0x12, 2, 0x11, 0, 0, 0, 0},
                {{2, {0x12, 0x12}}, {1, {0x11, 0x00}}, {0, {0, 0}}}},
        RowCase{"fullRowStillTakesAZeroValueRunAndEscapes", 4, 2, {4, 0x12, 2, 0x00, 0, 0, 1, 0x30, 0, 1},
                {{1, {0x12, 0x12}}, {0, {0x30, 0x00}}, kNoRowWritten}},
        RowCase{"oddWidthFillsTheSpareLowHalf", 3, 1, {3, 0x12, 0, 3, 0xAB, 0xC0, 0, 1},
                {{0, {0x12, 0x1A}}, kNoRowWritten}},
        RowCase{"endOfPictureEndsTheRows", 8, 5, {2, 0x77, 0, 1, 2, 0x55, 0, 0},
                {{4, {0x77, 0, 0, 0}}, kNoRowWritten, kNoRowWritten}},
        RowCase{"absoluteRunAtAnOddColumn", 8, 1, {1, 0x10, 0, 3, 0xAB, 0xC0, 0, 0},
                {{0, {0x1A, 0xBC, 0, 0}}}},
        RowCase{"copiedLowHalfStaysUnderTheNextPixel", 16, 1, {0, 3, 0x12, 0x3F, 1, 0x50, 0, 0},
                {{0, withBytes(zeros(8), {{0, 0x12}, {1, 0x3F}})}}},
        RowCase{"deltaPastTheRowEndMakesTheTargetRowFull", 4, 3, {4, 0x12, 0, 2, 1, 1, 2, 0x34, 0, 0},
                {{2, {0x12, 0x12}}, {1, {0, 0}}, {0, {0x34, 0}}}},
        RowCase{"runPastTheRowEndIsDropped", 5, 2, {9, 0x12, 0, 0, 0, 1},
                {{1, {0x12, 0x12, 0x12}}, {0, {0, 0, 0}}, kNoRowWritten}},  // the spare low half too
        RowCase{"absoluteRunPastTheRowEndIsConsumed", 4, 2, {0, 7, 0x12, 0x34, 0x56, 0x70, 0, 0, 1, 0x90, 0, 1},
                {{1, {0x12, 0x34}}, {0, {0x90, 0}}, kNoRowWritten}},
        RowCase{"deltaPastTheLastRowLeavesTheRestBlank", 4, 3, {1, 0x10, 0, 2, 0, 200, 1, 0x20, 0, 0},
                {{2, {0x10, 0}}, {1, {0, 0}}, {0, {0, 0}}, kNoRowWritten}}),
    rowCaseName);

TEST(Rle4RowsLong, EncodedPatternComesBackPixelForPixel) {
    for (int32_t width : {1, 2, 3, 31, 64, 1001, 40000}) {
        const Dib dib = patternPicture(Form::Rle4, width, 5);
        Opened o(cdrFile(dib));
        ASSERT_TRUE(o.open());
        const auto got = allRows(o.picture());
        const Dib raw = patternPicture(Form::Pal4, width, 5);
        const size_t stride = raw.pixels.size() / 5;
        ASSERT_EQ(got.rows.size(), 5u) << width;
        for (size_t y = 0; y < 5; ++y) {
            const Bytes stored(raw.pixels.begin() + static_cast<long>(stride * y),
                               raw.pixels.begin() + static_cast<long>(stride * y + got.rows[y].size()));
            EXPECT_EQ(got.rows[y], stored) << "width " << width << " row " << y;
        }
    }
}

// The stored bytes of an absolute run of n pixels, padded to an even
// number; every half nonzero, the spare low half of an odd run's last byte
// too, so that a half copied along or dropped shows.
Bytes absoluteRun(int32_t n) {
    Bytes out{0, static_cast<uint8_t>(n)};
    const int32_t bytes = (n + 1) / 2;
    for (int32_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(0x11 + 0x23 * (i % 7)));
    if (bytes % 2 != 0) out.push_back(0);
    return out;
}

// Runs and absolute runs of every length up to past the row's end, begun at
// every column of rows of odd and even widths, the column reached by a run
// or by a delta, each followed by a one-pixel run (which lands in the half
// an odd absolute run copied whole brought along): every row as the
// reference decoder reads it.
TEST(Rle4RowsPaths, EveryStartColumnAndLengthAsTheReferenceDecoderReads) {
    for (int32_t width : {1, 2, 3, 8, 9, 16, 17}) {
        for (int32_t start = 0; start <= width + 1; ++start) {
            for (bool absolute : {false, true}) {
                for (bool byDelta : {false, true}) {
                    Bytes codes;
                    int32_t rows = 0;
                    for (int32_t n = absolute ? 3 : 1; n <= 2 * width + 3; ++n, ++rows) {
                        if (start > 0 && byDelta) codes.insert(codes.end(), {0, 2, static_cast<uint8_t>(start), 0});
                        if (start > 0 && !byDelta) codes.insert(codes.end(), {static_cast<uint8_t>(start), 0x9A});
                        const Bytes run = absolute ? absoluteRun(n) : Bytes{static_cast<uint8_t>(n), 0xC5};
                        codes.insert(codes.end(), run.begin(), run.end());
                        codes.insert(codes.end(), {1, 0x7E, 0, 0});
                    }
                    codes.insert(codes.end(), {0, 1});
                    SCOPED_TRACE("width " + std::to_string(width) + ", from column " + std::to_string(start) +
                                 (absolute ? ", absolute runs" : ", runs") + (byDelta ? " after a delta" : ""));
                    Opened o(cdrFile(dibWithPixels(4, 2, width, rows, codes)));
                    ASSERT_TRUE(o.open());
                    const auto got = allRows(o.picture());
                    const auto expected = expectedRunLengthRows(
                        4, StoredBytes(codes.data(), static_cast<int64_t>(codes.size())), width, rows, INT64_MAX);
                    ASSERT_EQ(expected.size(), static_cast<size_t>(rows));
                    ASSERT_EQ(got.rows.size(), expected.size());
                    for (size_t r = 0; r < expected.size(); ++r) ASSERT_EQ(got.rows[r], expected[r]) << "row " << r;
                    EXPECT_TRUE(o.closedCleanly());
                }
            }
        }
    }
}

}  // namespace
}  // namespace cdrtest

// RLE4 rows: alternating runs, absolute runs, deltas, and full rows.
#include "row_table.h"

namespace cdrtest {
namespace {

class Rle4Rows : public testing::TestWithParam<RowCase> {};

// 4 is the bits per pixel and 2 the bitmap format's compression code for RLE4.
TEST_P(Rle4Rows, DeliverAsEncoded) { checkRowCase(4, 2, GetParam()); }

Bytes zeros(size_t n) { return Bytes(n, 0); }

// Row is a copy, so the caller's bytes stay as they were. Positions count bytes, not pixels, and
// are not checked: each must be below the row's size. Pixel 6 is the high half of byte 3.
Bytes withBytes(Bytes row, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
    for (const auto& [at, value] : bytes) row[at] = value;
    return row;
}

// A run begins with its high half even at an odd column: 5 of 0x12 and 2 of 0x34 give pixels 1 2 1
// 2 1 3 4, bytes 12 12 13 40. Absolute runs are padded to an even byte count, so 5 pixels take 3
// bytes and skip the 0xEE. In a full row, a run with a nonzero value waits for the next row, while
// a zero-valued run is used up. An absolute run that is too long is still consumed whole;
// otherwise its leftover bytes would be read as codes.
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
                {{1, {0x12, 0x12}}, {0, {0x30, 0x00}}, {-1, {}}}},
        RowCase{"oddWidthFillsTheSpareLowHalf", 3, 1, {3, 0x12, 0, 3, 0xAB, 0xC0, 0, 1},
                {{0, {0x12, 0x1A}}, {-1, {}}}},
        RowCase{"endOfPictureEndsTheRows", 8, 5, {2, 0x77, 0, 1, 2, 0x55, 0, 0},
                {{4, {0x77, 0, 0, 0}}, {-1, {}}, {-1, {}}}},
        RowCase{"absoluteRunAtAnOddColumn", 8, 1, {1, 0x10, 0, 3, 0xAB, 0xC0, 0, 0},
                {{0, {0x1A, 0xBC, 0, 0}}}},
        RowCase{"copiedLowHalfStaysUnderTheNextPixel", 16, 1, {0, 3, 0x12, 0x3F, 1, 0x50, 0, 0},
                {{0, withBytes(zeros(8), {{0, 0x12}, {1, 0x3F}})}}},
        RowCase{"deltaPastTheRowEndMakesTheTargetRowFull", 4, 3, {4, 0x12, 0, 2, 1, 1, 2, 0x34, 0, 0},
                {{2, {0x12, 0x12}}, {1, {0, 0}}, {0, {0x34, 0}}}},
        RowCase{"runPastTheRowEndIsDropped", 5, 2, {9, 0x12, 0, 0, 0, 1},
                {{1, {0x12, 0x12, 0x12}}, {0, {0, 0, 0}}, {-1, {}}}},  // the spare low half too
        RowCase{"absoluteRunPastTheRowEndIsConsumed", 4, 2, {0, 7, 0x12, 0x34, 0x56, 0x70, 0, 0, 1, 0x90, 0, 1},
                {{1, {0x12, 0x34}}, {0, {0x90, 0}}, {-1, {}}}},
        RowCase{"deltaPastTheLastRowLeavesTheRestBlank", 4, 3, {1, 0x10, 0, 2, 0, 200, 1, 0x20, 0, 0},
                {{2, {0x10, 0}}, {1, {0, 0}}, {0, {0, 0}}, {-1, {}}}}),
    rowCaseName);

// The same pattern stored uncompressed serves as the expected picture.
TEST(Rle4RowsLong, EncodedPatternComesBackPixelForPixel) {
    // Odd widths leave a spare low half in the last byte, which is compared too. A run counts at
    // most 255 pixels, so a row of 1001 or 40000 needs several runs.
    for (int32_t width : {1, 2, 3, 31, 64, 1001, 40000}) {
        const Dib dib = patternPicture(Form::Rle4, width, 5);
        Opened o(cdrFile(dib));
        ASSERT_TRUE(o.open());
        const auto got = allRows(o.picture());
        const Dib raw = patternPicture(Form::Pal4, width, 5);
        // The stride includes alignment: 3 pixels take 2 bytes in a stride of 4. Only the
        // delivered length is compared.
        const size_t stride = raw.pixels.size() / 5;
        ASSERT_EQ(got.rows.size(), 5u) << width;
        for (size_t y = 0; y < 5; ++y) {
            const Bytes stored(raw.pixels.begin() + static_cast<long>(stride * y),
                               raw.pixels.begin() + static_cast<long>(stride * y + got.rows[y].size()));
            EXPECT_EQ(got.rows[y], stored) << "width " << width << " row " << y;
        }
    }
}

}  // namespace
}  // namespace cdrtest

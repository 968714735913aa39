// Rows of pictures stored without compression: 1, 4, 8 and 24 bits.
#include "row_table.h"

namespace cdrtest {
namespace {

// A row case together with its bit count, since uncompressed pictures of different depths share
// this one table.
struct RawRowCase {
    uint16_t bitCount;
    RowCase rows;
};

class RawRows : public testing::TestWithParam<RawRowCase> {};

// The 0 is the compression value of uncompressed pictures, so the bit count alone tells the cases
// apart.
TEST_P(RawRows, DeliverAsStored) { checkRowCase(GetParam().bitCount, 0, GetParam().rows); }

// Width 10, 5 stored rows of 2 bytes: row y is 0x10 * y + 1, then 0x95,
// whose lowest 6 bits are the columns the widening adds.
Bytes tenWideMonoRows() {
    // In 0x95, binary 10010101, the top two bits are columns 8 and 9 of the picture. The other six
    // are deliberately a mix of set and clear bits, so that both setting and clearing them can be
    // seen.
    std::vector<Bytes> rows;
    for (int y = 0; y < 5; ++y) rows.push_back({static_cast<uint8_t>(0x10 * y + 1), 0x95});
    return padRows(rows);
}

// The stored rows, their added columns set (fill 0xFF) or cleared, then the
// three added rows of fill bytes.
std::vector<ExpectedCall> tenWideMonoWidened(uint8_t fill) {
    // With fill 0xFF the last byte becomes 0x95 | 0x3F = 0xBF, with fill 0 it becomes 0x95 & 0xC0
    // = 0x80; the two real columns stay as stored. The results count down over the widened height
    // of 8, so the stored rows return 7 to 3 and the added ones 2 to 0.
    std::vector<ExpectedCall> calls;
    const uint8_t last = fill != 0 ? 0x95 | 0x3F : 0x95 & 0xC0;
    for (int y = 0; y < 5; ++y) calls.push_back({7 - y, {static_cast<uint8_t>(0x10 * y + 1), last}});
    for (int y = 5; y < 8; ++y) calls.push_back({7 - y, {fill, fill}});
    calls.push_back(kNoRowWritten);
    return calls;
}

// Each expected call pairs the returned number with the row written: a picture of 3 rows returns
// 2, 1, 0 and then writes nothing more. The last number in the two cut cases is how many bytes are
// missing from the end of the stream. Of 16 bytes, 3 missing leave 13, which is one stored row of
// 8 and all 5 pixels of the next, so both rows come. With 5 missing, 11 remain, two rows of 4 and
// 3 bytes of a third, which is not delivered in part.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawRows,
    testing::Values(
        RawRowCase{24, {"twentyFourBitPixelsComeRedGreenBlue", 2, 1, {10, 20, 30, 1, 2, 3, 0, 0},
                        {{0, {30, 20, 10, 3, 2, 1}}, kNoRowWritten}}},
        // Width 3 at 8 bits: 3 bytes delivered, 4 taken from the window.
        RawRowCase{8, {"rowsComeInStoredOrderAndSkipTheirAlignment", 3, 3, {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99},
                       {{2, {1, 2, 3}}, {1, {4, 5, 6}}, {0, {7, 8, 9}}, kNoRowWritten, kNoRowWritten}}},
        RawRowCase{1, {"notWidenedPictureOfTwoRowsReturnsOneZeroThenMinusOne", 10, 2, {0xA5, 0xC0, 0, 0, 0x5A, 0x40, 0, 0},
                       {{1, {0xA5, 0xC0}}, {0, {0x5A, 0x40}}, kNoRowWritten}}},
        RawRowCase{1, {"widenedWithBlackFirstGetsSetAddedRowsAndColumns", 10, 5, tenWideMonoRows(),
                       tenWideMonoWidened(0xFF), 1, storedPaletteOf({0x000000, 0xFFFFFF})}},
        RawRowCase{1, {"widenedWithWhiteFirstGetsClearAddedRowsAndColumns", 10, 5, tenWideMonoRows(),
                       tenWideMonoWidened(0x00), 1, storedPaletteOf({0xFFFFFF, 0x000000})}},
        // The stream ends inside the last row's alignment.
        RawRowCase{8, {"lastRowMissingOnlyItsAlignmentIsStillDelivered", 5, 2,
                       {1, 2, 3, 4, 5, 0, 0, 0, 6, 7, 8, 9, 10, 0, 0, 0},
                       {{1, {1, 2, 3, 4, 5}}, {0, {6, 7, 8, 9, 10}}, kNoRowWritten}, 0, {}, 3}},
        // The stream ends 3 bytes into the third row: it and the fourth never come.
        RawRowCase{8, {"streamEndingInsideARowEndsThePicture", 4, 4, Bytes(16, 0x31),
                       {{3, Bytes(4, 0x31)}, {2, Bytes(4, 0x31)}, kNoRowWritten, kNoRowWritten}, 0, {}, 5}}),
    [](const testing::TestParamInfo<RawRowCase>& info) { return std::string(info.param.rows.name); });

TEST(RawRows, EveryUncompressedFormDeliversItsStoredRows) {
    for (Form form : {Form::Pal1, Form::Pal4, Form::Pal8, Form::Rgb24}) {
        const Dib dib = patternPicture(form, 13, 9);
        Opened o(cdrFile(dib));
        ASSERT_TRUE(o.open());
        const auto got = allRows(o.picture());
        ASSERT_EQ(got.rows.size(), 9u) << formName(form);
        // The stored stride includes the alignment to 4 bytes; at 24 bits a row of 13 pixels is 39
        // bytes in 40. Taking just as many bytes as were delivered leaves the alignment out of the
        // comparison.
        const size_t stride = dib.pixels.size() / 9;
        for (size_t y = 0; y < 9; ++y) {
            Bytes stored(dib.pixels.begin() + static_cast<long>(stride * y),
                         dib.pixels.begin() + static_cast<long>(stride * y + got.rows[y].size()));
            if (form == Form::Rgb24) {
                // Stored pixels are blue first and delivered ones red first, so the expected bytes
                // are swapped the same way.
                for (size_t x = 0; x + 2 < stored.size(); x += 3) std::swap(stored[x], stored[x + 2]);
            }
            EXPECT_EQ(got.rows[y], stored) << formName(form) << " row " << y;
        }
        EXPECT_EQ(got.results.front(), 8);
        EXPECT_EQ(got.results.back(), -1);
    }
}

// A rewind sets the row back to -1 until the picture is requested again. The object from before
// the rewind still has its row function, but a call through it must then return -1 and move
// neither the row nor the window position. Otherwise the next pass would begin in the wrong place.
TEST(RawRows, RowCallBeforeThePictureObjectIsMadeChangesNothing) {
    Opened o(cdrFile(patternPicture(Form::Pal8, 4, 3)));
    ASSERT_TRUE(o.open());
    CDRobject* p = o.picture();
    GuardedRow row(4);
    ASSERT_EQ(p->getRow(p, row.dest()), 2);
    ASSERT_EQ(o.session->rewind(1), 1);
    const uint8_t* cur = o.src()->cur;
    GuardedRow untouched(4);
    EXPECT_EQ(p->getRow(p, untouched.dest()), -1);
    EXPECT_TRUE(untouched.rowUntouched());
    EXPECT_EQ(o.src()->row, -1);
    EXPECT_EQ(o.src()->cur, cur);
}

// The pixel bytes of a 4 by 4 picture stay in the file, so only the size in the header can stop
// the rows. Widening is switched on as well, to show that a 1-bit picture of this kind gets no
// added rows either.
TEST(RawRows, PictureWithoutPixelsDeliversNoRowAndWritesNothing) {
    struct Size {
        int32_t width, height;
    };
    for (Form form : {Form::Pal1, Form::Pal8, Form::Rgb24, Form::Rgb565, Form::Rle8, Form::Rle4}) {
        for (Size size : {Size{0, 4}, Size{-5, 4}, Size{4, 0}, Size{4, -4}}) {
            Dib dib = patternPicture(form, 4, 4);
            dib.width = size.width;
            dib.height = size.height;
            Opened o(cdrFile(dib), 1);
            ASSERT_TRUE(o.open()) << formName(form);
            CDRobject* p = o.picture();
            GuardedRow row(16);
            EXPECT_EQ(p->getRow(p, row.dest()), -1) << formName(form) << " " << size.width << "x" << size.height;
            EXPECT_TRUE(row.rowUntouched());
            EXPECT_TRUE(o.closedCleanly());
        }
    }
}

TEST(RawRows, PictureTheStreamEndedStartsOverAfterARewind) {
    const Dib dib = patternPicture(Form::Pal8, 8, 4);
    Bytes file = drawingEndingWithPixels(dib);
    // This works because the pixels are the last thing in the file. Of 4 rows of 8 bytes, 21 bytes
    // remain: two whole rows and 5 bytes of the third, hence the results 3, 2, -1.
    file.resize(file.size() - 8 - 3);  // the last row and 3 bytes of the one before
    Opened o(file);
    ASSERT_TRUE(o.open());
    const auto first = allRows(o.picture());
    ASSERT_EQ(first.results, (std::vector<int32_t>{3, 2, -1}));
    // The end of the stream must not outlast the rewind, or the second pass would deliver no rows.
    ASSERT_EQ(o.session->rewind(1), 1);
    const auto again = allRows(o.picture());
    EXPECT_EQ(again.results, first.results);
    EXPECT_EQ(again.rows, first.rows);
}

}  // namespace
}  // namespace cdrtest

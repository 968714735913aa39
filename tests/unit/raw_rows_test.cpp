// Rows of pictures stored without compression: 1, 4, 8 and 24 bits.
#include <gtest/gtest.h>

#include "row_fixtures.h"
#include "test_host.h"

namespace cdrtest {
namespace {

// A row buffer with guard bytes on both sides, so writes outside the row show.
struct GuardedRow {
    // The row sits between two 16-byte guards: for rowBytes 6 the block is 38 bytes and the row
    // takes bytes 16 to 21. The row starts out as fill too, so a test can tell an untouched row
    // from one written with zeros.
    explicit GuardedRow(size_t rowBytes) : bytes(rowBytes + 2 * kGuard, kFill), size(rowBytes) {}
    uint8_t* data() { return bytes.data() + kGuard; }
    Bytes row() const { return Bytes(bytes.begin() + kGuard, bytes.begin() + kGuard + static_cast<long>(size)); }
    // Checks both guards in one pass. It sees only the 16 bytes on each side, and a stray write of
    // 0xA7 itself would not show.
    bool guardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i) {
            if (bytes[i] != kFill || bytes[kGuard + size + i] != kFill) return false;
        }
        return true;
    }
    static constexpr size_t kGuard = 16;
    static constexpr uint8_t kFill = 0xA7;
    Bytes bytes;
    size_t size;
};

// The file stores each pixel blue first, so 10, 20, 30 must come out as 30, 20, 10. Two pixels
// take 6 bytes and the closing two zeros are alignment, which a 6-byte row must not receive.
TEST(RawRows, TwentyFourBitPixelsComeRedGreenBlue) {
    Opened o(cdrFile(dibWithPixels(24, 0, 2, 1, {10, 20, 30, 1, 2, 3, 0, 0})));
    ASSERT_TRUE(o.open());
    CDRobject* p = o.picture();
    GuardedRow row(6);
    ASSERT_EQ(p->getRow(p, row.data()), 0);
    EXPECT_EQ(row.row(), (Bytes{30, 20, 10, 3, 2, 1}));
    EXPECT_TRUE(row.guardsIntact());
    EXPECT_EQ(p->getRow(p, row.data()), -1);
}

TEST(RawRows, RowsComeInStoredOrderAndSkipTheirAlignment) {
    // Width 3 at 8 bits: 3 bytes delivered, 4 taken from the window.
    Opened o(cdrFile(dibWithPixels(8, 0, 3, 3, {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99})));
    ASSERT_TRUE(o.open());
    CDRobject* p = o.picture();
    GuardedRow row(3);
    const std::vector<Bytes> expected = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (int i = 0; i < 3; ++i) {
        // The result is the number of rows still to come: 2, 1, 0 for a height of 3. A row
        // delivered with 0 is therefore valid, and only -1 means that nothing came.
        ASSERT_EQ(p->getRow(p, row.data()), 2 - i);
        EXPECT_EQ(row.row(), expected[i]);
        EXPECT_TRUE(row.guardsIntact());
    }
    EXPECT_EQ(p->getRow(p, row.data()), -1);
    // The end has to last: asking once more must not start the rows over.
    EXPECT_EQ(p->getRow(p, row.data()), -1);
}

TEST(RawRows, EveryUncompressedFormDeliversItsStoredRows) {
    for (Form form : {Form::Pal1, Form::Pal4, Form::Pal8, Form::Rgb24}) {
        const Dib dib = patternPicture(form, 13, 9);
        Opened o(cdrFile(dib));
        ASSERT_TRUE(o.open());
        const auto got = allRows(o.picture());
        ASSERT_EQ(got.rows.size(), 9u) << formName(form);
        // Stored rows include their alignment, delivered ones do not. At 13 pixels a 24-bit row
        // has 39 bytes in a stride of 40, so the comparison below steps by the stride but takes
        // only as many bytes as were delivered.
        const size_t stride = dib.pixels.size() / 9;
        for (size_t y = 0; y < 9; ++y) {
            Bytes stored(dib.pixels.begin() + static_cast<long>(stride * y),
                         dib.pixels.begin() + static_cast<long>(stride * y + got.rows[y].size()));
            if (form == Form::Rgb24) {
                for (size_t x = 0; x + 2 < stored.size(); x += 3) std::swap(stored[x], stored[x + 2]);
            }
            EXPECT_EQ(got.rows[y], stored) << formName(form) << " row " << y;
        }
        EXPECT_EQ(got.results.front(), 8);
        EXPECT_EQ(got.results.back(), -1);
    }
}

// The added pixels must be white whichever palette entry holds white. With black first, white is
// index 1 and the fill is 0xFF; with white first it is index 0 and the fill is 0x00.
struct WidenedCase {
    uint32_t firstColour;
    uint8_t fill;
};

TEST(RawRows, WidenedOneBitPictureGetsItsAddedRowsAndColumns) {
    for (const WidenedCase& c : {WidenedCase{0x000000, 0xFF}, WidenedCase{0xFFFFFF, 0x00}}) {
        Dib dib = dibWithPixels(1, 0, 10, 5, {});
        dib.between = storedPaletteOf({c.firstColour, c.firstColour ^ 0xFFFFFF});
        std::vector<Bytes> rows;
        // The second byte is 0x95, binary 10010101. Its top two bits are pixels 8 and 9; the other
        // six lie past the width of 10 and are set to a mixed pattern, so leftovers would show if
        // the reader did not overwrite them with the fill.
        for (int y = 0; y < 5; ++y) rows.push_back({static_cast<uint8_t>(0x10 * y + 1), 0x80 | 0x15});
        dib.pixels = padRows(rows);
        // The 1 asks for widening, which takes 10 x 5 to 16 x 8. The results then count the added
        // rows as well, from 7 down to 0.
        Opened o(cdrFile(dib), 1);
        ASSERT_TRUE(o.open());
        CDRobject* p = o.picture();
        ASSERT_EQ(p->width, 16);
        ASSERT_EQ(p->height, 8);
        GuardedRow row(2);
        for (int call = 0; call < 8; ++call) {
            ASSERT_EQ(p->getRow(p, row.data()), 7 - call) << "call " << call;
            const Bytes got = row.row();
            if (call < 5) {
                EXPECT_EQ(got[0], 0x10 * call + 1);
            } else {
                EXPECT_EQ(got[0], c.fill) << "added row " << call;
            }
            // The 6 added columns: the lowest 6 bits of the second byte.
            EXPECT_EQ(got[1] & 0x3F, c.fill & 0x3F) << "call " << call;
            // The two real pixels next to the added columns must survive the fill: 0x95 keeps 0x80
            // in its top bits. In the added rows these bits are fill like the rest.
            EXPECT_EQ(got[1] & 0xC0, call < 5 ? 0x80 : (c.fill & 0xC0)) << "call " << call;
            EXPECT_TRUE(row.guardsIntact());
        }
        EXPECT_EQ(p->getRow(p, row.data()), -1);
    }
}

TEST(RawRows, RowCallBeforeThePictureObjectIsMadeChangesNothing) {
    Opened o(cdrFile(patternPicture(Form::Pal8, 4, 3)));
    ASSERT_TRUE(o.open());
    CDRobject* p = o.picture();
    GuardedRow row(4);
    // One row is read first, so the rewind has a started picture to reset.
    ASSERT_EQ(p->getRow(p, row.data()), 2);
    ASSERT_EQ(o.session->rewind(1), 1);
    // Taken after the rewind, so the last check shows whether the refused row call used up any
    // input.
    const uint8_t* cur = o.src()->cur;
    GuardedRow untouched(4);
    EXPECT_EQ(p->getRow(p, untouched.data()), -1);
    EXPECT_EQ(untouched.row(), Bytes(4, GuardedRow::kFill));
    EXPECT_EQ(o.src()->row, -1);
    EXPECT_EQ(o.src()->cur, cur);
}

// An empty or negative size does not stop the drawing from opening; it is the row function that
// answers -1. Widening is asked for here as well, and must not give an empty 1-bit picture any
// rows.
TEST(RawRows, PictureWithoutPixelsDeliversNoRowAndWritesNothing) {
    struct Size {
        int32_t width, height;
    };
    for (Form form : {Form::Pal1, Form::Pal8, Form::Rgb24, Form::Rgb565, Form::Rle8, Form::Rle4}) {
        for (Size size : {Size{0, 4}, Size{-5, 4}, Size{4, 0}, Size{4, -4}}) {
            Dib dib = patternPicture(form, 4, 4);
            // Only the size in the header changes. The pixels of a 4 x 4 picture stay in the file,
            // so the -1 has to come from the size and not from a lack of data.
            dib.width = size.width;
            dib.height = size.height;
            Opened o(cdrFile(dib), 1);
            ASSERT_TRUE(o.open()) << formName(form);
            CDRobject* p = o.picture();
            GuardedRow row(16);
            EXPECT_EQ(p->getRow(p, row.data()), -1) << formName(form) << " " << size.width << "x" << size.height;
            EXPECT_EQ(row.row(), Bytes(16, GuardedRow::kFill));
            EXPECT_TRUE(o.closedCleanly());
        }
    }
}

TEST(RawRows, StreamEndingInsideARowEndsThePictureUntilARewind) {
    const Dib dib = patternPicture(Form::Pal8, 8, 4);
    Bytes file = drawingEndingWithPixels(dib);
    // Rows are 8 bytes with no alignment, so 32 - 11 = 21 bytes remain: two whole rows and 5 bytes
    // of the third.
    file.resize(file.size() - 8 - 3);  // the last row and 3 bytes of the one before
    Opened o(file);
    ASSERT_TRUE(o.open());
    CDRobject* p = o.picture();
    GuardedRow row(8);
    EXPECT_EQ(p->getRow(p, row.data()), 3);
    EXPECT_EQ(p->getRow(p, row.data()), 2);
    // A fresh buffer, because the earlier one holds row data and could hide a partial copy of
    // those 5 bytes.
    GuardedRow untouched(8);
    EXPECT_EQ(p->getRow(p, untouched.data()), -1);
    EXPECT_EQ(untouched.row(), Bytes(8, GuardedRow::kFill));
    EXPECT_EQ(p->getRow(p, row.data()), -1);
    // A rewind starts the rows over.
    ASSERT_EQ(o.session->rewind(1), 1);
    // The picture has to be asked for again, since after a rewind the row function returns -1
    // until that is done.
    CDRobject* again = o.picture();
    EXPECT_EQ(again->getRow(again, row.data()), 3);
}

TEST(RawRows, LastRowMissingOnlyItsAlignmentIsStillDelivered) {
    const Dib dib = dibWithPixels(8, 0, 5, 2, {1, 2, 3, 4, 5, 0, 0, 0, 6, 7, 8, 9, 10, 0, 0, 0});
    Bytes file = drawingEndingWithPixels(dib);
    // Each row is 5 pixels and 3 alignment bytes. Of 16 bytes 13 remain, 8 for the first row and 5
    // for the last, so no pixel is lost.
    file.resize(file.size() - 3);
    Opened o(file);
    ASSERT_TRUE(o.open());
    CDRobject* p = o.picture();
    GuardedRow row(5);
    EXPECT_EQ(p->getRow(p, row.data()), 1);
    EXPECT_EQ(p->getRow(p, row.data()), 0);
    EXPECT_EQ(row.row(), (Bytes{6, 7, 8, 9, 10}));
    EXPECT_EQ(p->getRow(p, row.data()), -1);
}

TEST(RawRows, NotWidenedPictureOfTwoRowsReturnsOneZeroThenMinusOne) {
    // No second argument means no widening, so a 1-bit picture keeps its own height and the
    // results begin at 1.
    Opened o(cdrFile(patternPicture(Form::Pal1, 10, 2)));
    ASSERT_TRUE(o.open());
    EXPECT_EQ(allRows(o.picture()).results, (std::vector<int32_t>{1, 0, -1}));
}

}  // namespace
}  // namespace cdrtest

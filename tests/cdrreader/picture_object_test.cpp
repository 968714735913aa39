// The picture object: once per open or rewind, its description, widening of
// 1-bit pictures, and the row function chosen by the compression.
#include <gtest/gtest.h>

#include "row_fixtures.h"
#include "test_host.h"

namespace cdrtest {
namespace {

using cdrtesthost::Op;

// The second entry is the first with every colour bit inverted, so black is paired with white and
// white with black. Which of the two comes first decides the fill byte that the widening cases
// expect.
Dib monoPicture(int32_t width, int32_t height, uint32_t firstColour) {
    Dib dib = patternPicture(Form::Pal1, width, height);
    dib.between = storedPaletteOf({firstColour, firstColour ^ 0xFFFFFF});
    return dib;
}

// The first request after an open takes the picture, kind 22, and the next gets kind 1. A rewind
// makes the picture available once more, so the same pair of kinds must come again in the same
// order.
TEST(PictureObject, ComesOncePerOpenOrRewind) {
    Opened o(cdrFile(patternPicture(Form::Pal8, 4, 2)));
    ASSERT_TRUE(o.open());
    void* first = o.session->nextObject();
    void* second = o.session->nextObject();
    EXPECT_EQ(cdrtesthost::Services::objectKind(first), 22);
    EXPECT_EQ(cdrtesthost::Services::objectKind(second), 1);
    ASSERT_EQ(o.session->rewind(1), 1);
    EXPECT_EQ(cdrtesthost::Services::objectKind(o.session->nextObject()), 22);
    EXPECT_EQ(cdrtesthost::Services::objectKind(o.session->nextObject()), 1);
    EXPECT_TRUE(o.closedCleanly());
}

// The bounds and pixel kind are read from the host's description when the object is made, not at
// open, so the values changed here must show up in it. Width, height, bit count and row bytes
// still come from the stored picture, 7 by 3. The corner is the left and bottom bounds, here 5 and
// 80. Row bytes are 7 because the stored row's alignment to 8 bytes is not delivered.
TEST(PictureObject, CopiesTheDescriptionAndLeavesTheHostWordAlone) {
    Opened o(cdrFile(patternPicture(Form::Pal8, 7, 3)));
    ASSERT_TRUE(o.open());
    // The host may change the description before it asks for the picture.
    o.info.boundsLeft = 5;
    o.info.boundsTop = 6;
    o.info.boundsRight = 70;
    o.info.boundsBottom = 80;
    o.info.pixelKind = 9;
    void* object = o.session->nextObject();
    const uint8_t* head = static_cast<const uint8_t*>(object);
    CDRobject* p = cdrtesthost::Services::payload(object);
    EXPECT_EQ(p->boundsLeft, 5);
    EXPECT_EQ(p->boundsTop, 6);
    EXPECT_EQ(p->boundsRight, 70);
    EXPECT_EQ(p->boundsBottom, 80);
    EXPECT_EQ(p->cornerX, 5);
    EXPECT_EQ(p->cornerY, 80);
    EXPECT_EQ(p->width, 7);
    EXPECT_EQ(p->height, 3);
    EXPECT_EQ(p->bitCount, 8);
    EXPECT_EQ(p->rowBytes, 7);
    EXPECT_EQ(p->spare, 0);
    EXPECT_EQ(p->pixelKind, 9);
    EXPECT_EQ(p->src, o.src());
    // Bytes that still hold the 0xC3 pattern, here and in the object head from 4 to 15, were not
    // written by the reader.
    EXPECT_EQ(p->hostWord52, static_cast<int32_t>(0xC3C3C3C3));
    for (int i = 4; i < 16; ++i) EXPECT_EQ(head[i], 0xC3) << "object head byte " << i;
}

// What the picture object must say about one stored form at width 9. These are delivered values: a
// 5-6-5 picture is described as 24 bits with 9 * 3 = 27 bytes a row, and a run-length picture as
// its unpacked rows.
struct RowFunctionCase {
    Form form;
    int32_t bitCount;
    int32_t pixelKind;
    int32_t rowBytes;
};

TEST(PictureObject, DescribesEachStoredForm) {
    const RowFunctionCase cases[] = {
        {Form::Pal1, 1, 3, 2}, {Form::Pal4, 4, 1, 5}, {Form::Pal8, 8, 1, 9}, {Form::Rgb24, 24, 4, 27},
        {Form::Rgb565, 24, 4, 27}, {Form::Rle8, 8, 1, 9}, {Form::Rle4, 4, 1, 5},
    };
    for (const RowFunctionCase& c : cases) {
        Opened o(cdrFile(patternPicture(c.form, 9, 2)));
        ASSERT_TRUE(o.open()) << formName(c.form);
        CDRobject* p = o.picture();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->bitCount, c.bitCount) << formName(c.form);
        EXPECT_EQ(p->pixelKind, c.pixelKind) << formName(c.form);
        EXPECT_EQ(p->rowBytes, c.rowBytes) << formName(c.form);
        // Pixel kind 4 is the 24-bit delivery, which carries no palette handle; the palette forms
        // must have one.
        EXPECT_EQ(p->palette != nullptr, c.pixelKind != 4) << formName(c.form);
        EXPECT_NE(p->getRow, nullptr);
    }
}

// One picture with the host's padMono setting, and the object size, fill byte and added rows and
// columns expected from them.
struct WideningCase {
    const char* name;
    int32_t padMono;
    Form form;
    uint32_t firstColour;
    int32_t width, height;
    int32_t objectWidth, objectHeight;
    uint8_t fillByte;
    int32_t extraRows, padCols;
};

class Widening : public testing::TestWithParam<WideningCase> {};

TEST_P(Widening, OnlyOneBitPicturesWhenTheHostAsks) {
    const WideningCase& c = GetParam();
    // The first palette colour matters just for 1-bit pictures; the other forms keep the palette
    // of their pattern.
    Dib dib = c.form == Form::Pal1 ? monoPicture(c.width, c.height, c.firstColour)
                                   : patternPicture(c.form, c.width, c.height);
    Opened o(cdrFile(dib), c.padMono);
    ASSERT_TRUE(o.open());
    CDRobject* p = o.picture();
    EXPECT_EQ(p->width, c.objectWidth);
    EXPECT_EQ(p->height, c.objectHeight);
    EXPECT_EQ(o.src()->fillByte, c.fillByte);
    EXPECT_EQ(o.src()->extraRows, c.extraRows);
    EXPECT_EQ(o.src()->padRowsLeft, c.extraRows);
    EXPECT_EQ(o.src()->padCols, c.padCols);
    // The delivered row already covers the widened width.
    const int32_t storedRowBytes = c.form == Form::Pal1 ? (c.width + 7) / 8 : c.width;
    // Ten columns take (10 + 7) / 8 = 2 bytes, which hold 16 columns, so the widened picture needs
    // no longer row buffer.
    EXPECT_EQ(p->rowBytes, storedRowBytes);
}

// Widening rounds both sides up to multiples of 8: 10 by 5 becomes 16 by 8, with 6 columns and 3
// rows added. The added pixels come out white either way: with black first, set bits pick the
// second entry, and with white first, clear bits pick the first. A picture that is already 16 by 8
// still gets its fill byte though nothing is added. A padMono of 2, or an 8-bit picture, leaves
// the size and the fill byte alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, Widening,
    testing::Values(
        WideningCase{"blackFirstEntry", 1, Form::Pal1, 0x000000, 10, 5, 16, 8, 0xFF, 3, 6},
        WideningCase{"whiteFirstEntry", 1, Form::Pal1, 0xFFFFFF, 10, 5, 16, 8, 0x00, 3, 6},
        WideningCase{"alreadyMultiples", 1, Form::Pal1, 0x000000, 16, 8, 16, 8, 0xFF, 0, 0},
        WideningCase{"padMonoTwo", 2, Form::Pal1, 0x000000, 10, 5, 10, 5, 0x00, 0, 0},
        WideningCase{"eightBitPicture", 1, Form::Pal8, 0, 10, 5, 10, 5, 0x00, 0, 0}),
    [](const testing::TestParamInfo<WideningCase>& info) { return std::string(info.param.name); });

TEST(PictureObject, NoObjectFromTheHostGivesNullAndTheNextCallAKindOne) {
    Opened o(cdrFile(patternPicture(Form::Pal8, 4, 2)));
    ASSERT_TRUE(o.open());
    o.services.failCall(Op::NewObject, 1);
    EXPECT_EQ(o.session->nextObject(), nullptr);
    // The row has moved from -1 to 0 although no object was made. The picture's turn is therefore
    // spent, the next request gives kind 1, and just a rewind brings the picture back.
    EXPECT_EQ(o.src()->row, 0);
    EXPECT_EQ(cdrtesthost::Services::objectKind(o.session->nextObject()), 1);
    ASSERT_EQ(o.session->rewind(1), 1);
    EXPECT_NE(o.picture(), nullptr);
    EXPECT_TRUE(o.closedCleanly());
}

// The object already exists when its palette handle is refused, so the reader has to give it back
// before returning null. One release and no live objects show that it is neither leaked nor
// released twice.
TEST(PictureObject, NoPaletteHandleReleasesTheObject) {
    Opened o(cdrFile(patternPicture(Form::Pal8, 4, 2)));
    ASSERT_TRUE(o.open());
    o.services.failCall(Op::SharePalette, 1);
    EXPECT_EQ(o.session->nextObject(), nullptr);
    EXPECT_EQ(o.services.calls(Op::ReleaseObject), 1);
    EXPECT_EQ(o.services.liveObjects(), 0u);
    EXPECT_TRUE(o.services.misuse().empty());
    EXPECT_EQ(cdrtesthost::Services::objectKind(o.session->nextObject()), 1);
}

// The height of 4 is not a multiple of 8, so widening would show up as 4 extra rows. With a width
// of zero or less the size is passed on as stored, even -8, and nothing is added.
TEST(PictureObject, PictureWithoutPixelsIsNeverWidened) {
    for (int32_t width : {0, -8}) {
        Dib dib = monoPicture(4, 4, 0);
        dib.width = width;
        Opened o(cdrFile(dib), 1);
        ASSERT_TRUE(o.open());
        CDRobject* p = o.picture();
        EXPECT_EQ(p->width, width);
        EXPECT_EQ(p->height, 4);
        EXPECT_EQ(o.src()->extraRows, 0);
        EXPECT_EQ(o.src()->padCols, 0);
    }
}

}  // namespace
}  // namespace cdrtest

// The whole road of one file: an uncompressed 8-bit preview of 16 x 8
// pixels whose header says 16 colours are used.
#include <gtest/gtest.h>

#include "test_host.h"

namespace cdrtest {
namespace {

Dib sixteenByEight() {
    Dib dib;
    dib.width = 16;
    dib.height = 8;
    dib.bitCount = 8;
    dib.coloursUsed = 16;
    dib.between = storedPalette(16);
    // The palette gets 256 entries: the later ones come from the bytes that
    // follow the 16 stored entries, here the pixel data.
    std::vector<Bytes> rows;
    for (int y = 0; y < 8; ++y) {
        Bytes row;
        for (int x = 0; x < 16; ++x) row.push_back(static_cast<uint8_t>(y * 16 + x));
        rows.push_back(row);
    }
    dib.pixels = padRows(rows);
    return dib;
}

TEST(Road, OpenDescribeDeliverAndShutDown) {
    // The full palette is read, so the drawing goes on well past the pixels.
    Bytes file = cdrFile(sixteenByEight());
    file.resize(file.size() + 1024, 0x5A);
    Opened o(file);
    ASSERT_TRUE(o.open());
    CDRsrc* src = o.src();
    EXPECT_EQ(src->head.tag, 4526);
    EXPECT_EQ(src->headerPos, 34);
    EXPECT_EQ(src->bitsOffset, 138);
    EXPECT_EQ(src->rowBytes, 16);
    EXPECT_EQ(src->stride, 16);
    EXPECT_EQ(src->paletteCount, 256);
    EXPECT_EQ(src->row, -1);
    EXPECT_EQ(o.info.pixelKind, 1);
    EXPECT_EQ(o.info.formatCode, 47);
    EXPECT_EQ(o.info.sourceKind, 2);
    EXPECT_EQ(o.info.sourceFlag, 1);
    EXPECT_EQ(o.info.boundsRight, 16);
    EXPECT_EQ(o.info.boundsBottom, 8);
    EXPECT_DOUBLE_EQ(o.info.widthInches, 16 / 96.0);
    EXPECT_DOUBLE_EQ(o.info.heightInches, 8 / 96.0);

    CDRobject* p = o.picture();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 16);
    EXPECT_EQ(p->height, 8);
    EXPECT_EQ(p->bitCount, 8);
    EXPECT_EQ(p->rowBytes, 16);
    EXPECT_EQ(p->pixelKind, 1);
    EXPECT_NE(p->palette, nullptr);
    EXPECT_EQ(p->src, src);

    uint8_t row[16];
    for (int expected = 7; expected >= 0; --expected) {
        ASSERT_EQ(p->getRow(p, row), expected);
        const int stored = 7 - expected;
        EXPECT_EQ(row[0], stored * 16);
        EXPECT_EQ(row[15], stored * 16 + 15);
    }
    EXPECT_EQ(p->getRow(p, row), -1);

    void* other = o.session->nextObject();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(cdrhost::Services::objectKind(other), 1);
    EXPECT_EQ(o.stream.calls(cdrhost::Op::EndHook), 0);
    EXPECT_TRUE(o.closedCleanly());
    EXPECT_EQ(o.stream.calls(cdrhost::Op::EndHook), 1);
    EXPECT_EQ(o.services.calls(cdrhost::Op::ReleasePalette), 1);
}

}  // namespace
}  // namespace cdrtest

// The whole road of one file: an uncompressed 8-bit preview of 16 x 8
// pixels whose header says 16 colours are used.
#include <gtest/gtest.h>

#include "test_host.h"

namespace cdrtest {
namespace {

TEST(Road, OpenDescribeDeliverAndShutDown) {
    Opened o(roadDrawing());
    ASSERT_TRUE(o.open());
    CDRsrc* src = o.src();
    EXPECT_EQ(src->head.tag, 4526);
    EXPECT_EQ(src->headerPos, 34);
    // The pixels begin after the 34 bytes before the header, its 40 bytes and 16 stored entries of
    // 4 bytes: 34 + 40 + 64 = 138. The palette count is still 256.
    EXPECT_EQ(src->bitsOffset, 138);
    EXPECT_EQ(src->rowBytes, 16);
    EXPECT_EQ(src->stride, 16);
    EXPECT_EQ(src->paletteCount, 256);
    EXPECT_EQ(src->row, -1);
    expectDescribedAs(o.info, 16, 8, 1);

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
        // The call returns how many rows are left, while stored row y holds the bytes from 16 * y
        // to 16 * y + 15.
        const int stored = 7 - expected;
        EXPECT_EQ(row[0], stored * 16);
        EXPECT_EQ(row[15], stored * 16 + 15);
    }
    EXPECT_EQ(p->getRow(p, row), -1);

    void* other = o.session->nextObject();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(cdrtesthost::Services::objectKind(other), 1);
    // Running out of rows and objects does not call the end hook. The closing check below shuts
    // the reader down, so this count has to be taken before it and the two final counts after it.
    EXPECT_EQ(o.stream.calls(cdrtesthost::Op::EndHook), 0);
    EXPECT_TRUE(o.closedCleanly());
    EXPECT_EQ(o.stream.calls(cdrtesthost::Op::EndHook), 1);
    EXPECT_EQ(o.services.calls(cdrtesthost::Op::ReleasePalette), 1);
}

}  // namespace
}  // namespace cdrtest

// The stored palette as the host's palette receives it.
#include <gtest/gtest.h>

#include "row_fixtures.h"
#include "test_host.h"

namespace cdrtest {
namespace {

const uint8_t* entry(const HostPalette* palette, int i) {
    return reinterpret_cast<const uint8_t*>(palette) + 4 + 3 * i;
}

TEST(Palette, StoredBlueGreenRedBecomesRedGreenBlue) {
    Dib dib = patternPicture(Form::Pal4, 4, 2);
    dib.between = storedPaletteOf(std::vector<uint32_t>(16, 0x1E140A));  // red 30, green 20, blue 10
    Opened o(cdrFile(dib));
    ASSERT_TRUE(o.open());
    ASSERT_EQ(dib.between[0], 10);  // stored blue first
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(entry(o.src()->palette, i)[0], 30);
        EXPECT_EQ(entry(o.src()->palette, i)[1], 20);
        EXPECT_EQ(entry(o.src()->palette, i)[2], 10);
    }
    // The picture object's handle carries the same colours.
    CDRobject* p = o.picture();
    ASSERT_NE(p->palette, nullptr);
    EXPECT_NE(p->palette, o.src()->palette);
    EXPECT_EQ(entry(p->palette, 15)[0], 30);
}

TEST(Palette, AlwaysHasTheFullCountWhateverColoursUsedSays) {
    Dib dib = patternPicture(Form::Pal8, 4, 2);
    dib.coloursUsed = 2;
    // Two stored entries, then the pixel data and whatever follows.
    dib.between = storedPaletteOf({0x010203, 0x040506});
    Bytes pixels = dib.pixels;
    dib.pixels = Bytes(1100, 0x77);
    Opened o(cdrFile(dib));
    ASSERT_TRUE(o.open());
    EXPECT_EQ(o.src()->paletteCount, 256);
    EXPECT_EQ(o.src()->bitsOffset, 34 + 40 + 8);
    EXPECT_EQ(entry(o.src()->palette, 1)[0], 4);
    EXPECT_EQ(entry(o.src()->palette, 2)[0], 0x77);  // taken from the bytes after
    EXPECT_EQ(entry(o.src()->palette, 255)[2], 0x77);
}

TEST(Palette, EightBitPictureWithoutRoomForTheFullPaletteIsRefused) {
    Dib dib = patternPicture(Form::Pal8, 4, 2);
    dib.coloursUsed = 16;
    dib.between = storedPalette(16);
    // 64 palette bytes and 8 pixel bytes: far fewer than 4 x 256.
    Opened o(wrapDib(dibBytes(dib), false));
    EXPECT_FALSE(o.open());
    EXPECT_TRUE(o.services.readerGaveEverythingBack());
}

TEST(Palette, CoreHeaderStoresThreeBytesAnEntry) {
    Dib dib;
    dib.headerSize = 12;
    dib.width = 4;
    dib.height = 1;
    dib.bitCount = 1;
    dib.between = storedPaletteOf({0xFF0000, 0x00FF00}, 3);
    dib.pixels = {0x50, 0, 0, 0};  // pixels 0 1 0 1
    Opened o(cdrFile(dib));
    ASSERT_TRUE(o.open());
    EXPECT_EQ(o.src()->bitsOffset, 34 + 12 + 6);
    EXPECT_EQ(entry(o.src()->palette, 0)[0], 0xFF);
    EXPECT_EQ(entry(o.src()->palette, 1)[1], 0xFF);
    CDRobject* p = o.picture();
    const auto rows = allRows(p);
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][0], 0x50);
}

}  // namespace
}  // namespace cdrtest

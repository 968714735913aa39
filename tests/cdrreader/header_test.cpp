// Finding the preview header, testing it, and where its pixel data begins.
#include <gtest/gtest.h>

#include "row_fixtures.h"
#include "test_host.h"

namespace cdrtest {
namespace {

// Builds small drawings from header fields, opens them, and checks that the reader either refuses
// them or works out the expected pixel position, row sizes, palette and pixel kind. Each table row
// becomes a drawing through drawingWithHeader, and one parameterised test compares the opened
// source with the rest of that row. The separate tests after the table cover a stride that
// overflows, damaged or cut-off starts, and the order of the first read and the seeks.
struct HeaderCase {
    const char* name;
    uint32_t headerSize;
    uint16_t bits;
    uint32_t compression;
    uint32_t colours;
    int32_t width;
    // When false, the numbers after it are not looked at, and the table leaves them 0.
    bool opens;
    // Header size plus 4 bytes for each colour: 40 + 4 * 16 = 104 with 16 colours used. A 12-byte
    // header has 3-byte entries, 12 + 3 * 256 = 780. Bit fields behind a 40-byte header with no
    // colours counted still have three masks, 40 + 12 = 52.
    int32_t pixelsAfterHeaderPos;  // bitsOffset - headerPos
    // Length of a delivered row, not a stored one: 16-bit pixels come out as 3 bytes each, so
    // width 3 gives 9. A width of zero or less gives 0.
    int32_t rowBytes;
    // Stored row length rounded up to a multiple of 4: three 16-bit pixels take 6 bytes, so 8,
    // which is less than the 9 bytes delivered.
    int32_t stride;
    // Follows the bit count and not the colours used: 8 bits give 256 even when the header counts
    // 16. It is 0 for 16 and 24 bits.
    int32_t paletteCount;
    // In this table 1 goes with 4 and 8 bits, 3 with 1 bit, and 4 with 16 and 24 bits.
    int32_t pixelKind;
};

// A drawing with the header and plenty of bytes after it for any palette.
Bytes drawingWithHeader(const HeaderCase& c) {
    Dib dib;
    dib.headerSize = c.headerSize;
    dib.width = c.width;
    dib.height = 2;
    dib.bitCount = c.bits;
    dib.compression = c.compression;
    dib.coloursUsed = c.colours;
    dib.pixels = Bytes(4096, 0);
    return cdrFile(dib);
}

class Header : public testing::TestWithParam<HeaderCase> {};

TEST_P(Header, IsTestedAndLocatesThePixels) {
    const HeaderCase& c = GetParam();
    Opened o(drawingWithHeader(c));
    // Stops the test on a mismatch, since the checks below need an opened source.
    ASSERT_EQ(o.open(), c.opens);
    if (!c.opens) {
        // Nothing is closed on this path, so a refusal itself must already have returned whatever
        // the reader took.
        EXPECT_TRUE(o.services.readerGaveEverythingBack());
        return;
    }
    const CDRsrc* src = o.src();
    EXPECT_EQ(src->headerPos, 34);
    EXPECT_EQ(src->bitsOffset - src->headerPos, c.pixelsAfterHeaderPos);
    EXPECT_EQ(src->rowBytes, c.rowBytes);
    EXPECT_EQ(src->stride, c.stride);
    EXPECT_EQ(src->paletteCount, c.paletteCount);
    EXPECT_EQ(o.info.pixelKind, c.pixelKind);
    // A palette is made once when the picture has one, and not asked for at all otherwise.
    EXPECT_EQ(o.services.calls(cdrtesthost::Op::NewPalette), c.paletteCount > 0 ? 1 : 0);
    EXPECT_TRUE(o.closedCleanly());
}

// The largest int32_t. kBig - 3 is the largest multiple of 4 that fits, so it can be both row
// length and stride.
constexpr int32_t kBig = 0x7FFFFFFF;

// The rows around a limit come in pairs. At 24 bits, width 6826 takes 20478 bytes and a stride of
// 20480, which opens; 6827 takes 20481, rounds up to 20484 and is refused. Run-length rows are not
// held to that limit, so 30000 opens. The largest colour count that opens puts the pixels at 74 +
// 4 * 536870893 = 2147483646, just inside int32_t. That lies far past the end of the file, so
// opening does not depend on the pixels being there.
INSTANTIATE_TEST_SUITE_P(
    Forms, Header,
    testing::Values(
        //          name                     size bits comp colours width opens  pixels  rowB stride pal kind
        HeaderCase{"pal8FullPalette",          40,  8, 0,   0,    4,  true, 40 + 1024, 4, 4, 256, 1},
        HeaderCase{"pal8SixteenUsed",          40,  8, 0,  16,    4,  true, 104,       4, 4, 256, 1},
        HeaderCase{"rgb565MasksCounted",       40, 16, 3,   0,    3,  true, 52,        9, 8, 0, 4},
        HeaderCase{"rgb565ColoursNotMasks",    40, 16, 3,   5,    3,  true, 60,        9, 8, 0, 4},
        HeaderCase{"v4Pal4",                  108,  4, 0,   0,    4,  true, 172,       2, 4, 16, 1},
        HeaderCase{"v4Rgb565NoMasks",         108, 16, 3,   0,    4,  true, 108,      12, 8, 0, 4},
        HeaderCase{"rgb24WithColoursUsed",     40, 24, 0, 256,    5,  true, 40 + 1024, 15, 16, 0, 4},
        HeaderCase{"pal1Width9",               40,  1, 0,   0,    9,  true, 48,        2, 4, 2, 3},
        HeaderCase{"rle8",                     40,  8, 1,   0,    7,  true, 1064,      7, 8, 256, 1},
        HeaderCase{"rle4",                     40,  4, 2,   0,    7,  true, 104,       4, 4, 16, 1},
        HeaderCase{"coreHeaderPal8",           12,  8, 0,   0,    5,  true, 12 + 768,  5, 8, 256, 1},
        HeaderCase{"coreHeaderRgb24",          12, 24, 0,   0,    2,  true, 12,        6, 8, 0, 4},
        HeaderCase{"zeroWidthOpens",           40,  8, 0,   0,    0,  true, 1064,      0, 0, 256, 1},
        HeaderCase{"negativeWidthOpens",       40, 24, 0,   0,   -3,  true, 40,        0, 0, 0, 4},
        HeaderCase{"rleRowsLongerThanAFill",   40,  8, 1,   0, 30000, true, 1064,  30000, 30000, 256, 1},
        HeaderCase{"rgb16WithoutBitFields",    40, 16, 0,   0,    4, false, 0, 0, 0, 0, 0},
        HeaderCase{"header124",               124,  8, 0,   0,    4, false, 0, 0, 0, 0, 0},
        HeaderCase{"header56",                 56,  8, 0,   0,    4, false, 0, 0, 0, 0, 0},
        HeaderCase{"header256",               256,  8, 0,   0,    4, false, 0, 0, 0, 0, 0},
        HeaderCase{"pal4Rle8",                 40,  4, 1,   0,    4, false, 0, 0, 0, 0, 0},
        HeaderCase{"pal8Rle4",                 40,  8, 2,   0,    4, false, 0, 0, 0, 0, 0},
        HeaderCase{"pal4BitFields",            40,  4, 3,   0,    4, false, 0, 0, 0, 0, 0},
        HeaderCase{"pal8BitFields",            40,  8, 3,   0,    4, false, 0, 0, 0, 0, 0},
        HeaderCase{"rgb32",                    40, 32, 0,   0,    4, false, 0, 0, 0, 0, 0},
        HeaderCase{"compression4",             40, 24, 4,   0,    4, false, 0, 0, 0, 0, 0},
        HeaderCase{"coreHeader16Bits",         12, 16, 0,   0,    4, false, 0, 0, 0, 0, 0},
        HeaderCase{"rawStrideAboveOneFill",    40, 24, 0,   0, 6827, false, 0, 0, 0, 0, 0},
        HeaderCase{"rawStrideOfOneFill",       40, 24, 0,   0, 6826, true, 40,    20478, 20480, 0, 4},
        HeaderCase{"rle8WidestStoredRow",      40,  8, 1,   0, kBig - 3, true, 1064, kBig - 3, kBig - 3, 256, 1},
        HeaderCase{"rle4WidestRow",            40,  4, 2,   0, kBig, true, 104, 0x40000000, 0x40000000, 16, 1},
        HeaderCase{"coloursPastAnyOffset",     40,  8, 0, 0xFFFFFFFF, 4, false, 0, 0, 0, 0, 0},
        HeaderCase{"coloursOffsetAtTheLimit",  40, 24, 0, (0x7FFFFFFF - 74) / 4, 4, true, 40 + 4 * ((0x7FFFFFFF - 74) / 4), 12, 12, 0, 4}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// 0x7FFFFFFF rounded up to a multiple of 4 is 0x80000000, one more than int32_t holds. The same
// width opens as RLE4, where a row needs only half the bytes.
TEST(HeaderLimits, RowsWhoseStrideWouldPassTheLargestLengthAreRefused) {
    // An RLE8 row of the widest width rounds up past the largest length.
    HeaderCase c{"", 40, 8, 1, 0, kBig, true, 0, 0, 0, 0, 0};
    Opened o(drawingWithHeader(c));
    EXPECT_FALSE(o.open());
}

TEST(Start, WithoutTheDispChunkIsRefused) {
    Bytes file = cdrFile(patternPicture(Form::Pal8, 4, 4));
    // Byte 23 lies before the header at 34, which stays intact, so the refusal has to come from
    // the check of the start.
    file[23] = 'X';
    Opened o(file);
    EXPECT_FALSE(o.open());
    EXPECT_TRUE(o.services.readerGaveEverythingBack());
}

TEST(Start, ShorterThanThirtyFourBytesIsRefused) {
    Bytes file = cdrFile(patternPicture(Form::Pal8, 4, 4));
    // One byte short of the start. The single read expected below means the reader neither tries
    // again nor goes on to the header.
    file.resize(33);
    Opened o(file);
    EXPECT_FALSE(o.open());
    EXPECT_EQ(o.stream.calls(cdrtesthost::Op::Read), 1);
}

TEST(Start, ReadsFromWhereTheStreamStandsWithoutSeekingFirst) {
    Opened o(cdrFile(patternPicture(Form::Pal8, 4, 4)));
    ASSERT_TRUE(o.open());
    ASSERT_GE(o.stream.readRequests().size(), 1u);
    EXPECT_EQ(o.stream.readRequests()[0], 34);
    // The seeks come later: back to the header, then to the pixels.
    EXPECT_EQ(o.stream.calls(cdrtesthost::Op::Seek), 2);
}

TEST(Start, HeaderEndingInsideItsFirstBytesIsRefused) {
    Bytes file = cdrFile(patternPicture(Form::Pal8, 4, 4));
    // The header begins at 34, so these leave 6, 17, 26 and 39 bytes of it, the last being one
    // short of a 40-byte header.
    for (size_t keep : {size_t{40}, size_t{51}, size_t{60}, size_t{73}}) {
        Opened o(Bytes(file.begin(), file.begin() + static_cast<long>(keep)));
        EXPECT_FALSE(o.open()) << keep;
        EXPECT_TRUE(o.services.readerGaveEverythingBack());
    }
}

}  // namespace
}  // namespace cdrtest

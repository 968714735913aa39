// 16-bit rows: every pixel taken as 5-6-5 and widened to red, green, blue.
#include "row_table.h"

namespace cdrtest {
namespace {

// Stores each value low byte first, so 0xF800 becomes 0x00, 0xF8, and pads to a multiple of 4
// bytes. The padding is 0xEE rather than zero so that alignment read as a pixel would show in the
// row.
Bytes pixels16(std::initializer_list<uint16_t> values) {
    Bytes out;
    for (uint16_t v : values) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    while (out.size() % 4 != 0) out.push_back(0xEE);
    return out;
}

class Rgb565Rows : public testing::TestWithParam<RowCase> {};

// Sixteen bits with compression 3 is the stored form that selects the 5-6-5 rows.
TEST_P(Rgb565Rows, DeliverAsWidened) { checkRowCase(16, 3, GetParam()); }

// In the truncation case, 16 * 255 / 31 is 131.6 and 32 * 255 / 63 is 129.5. The row must hold 131
// and 129, where rounding would give 132 and 130.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rgb565Rows,
    testing::Values(
        RowCase{"primariesWhiteAndBlack", 5, 1, pixels16({0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000}),
                {{0, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0}}, kNoRowWritten}},
        RowCase{"quotientsAreTruncated", 1, 1, pixels16({16 << 11 | 32 << 5 | 16}),
                {{0, {131, 129, 131}}}},
        // Width 3: 8 bytes a stored row (6 for the pixels, 2 of alignment).
        RowCase{"oddWidthSkipsTheAlignment", 3, 2,
                [] {
                    // Each row goes through the helper on its own, so each gets its own 2 bytes of
                    // alignment.
                    Bytes rows = pixels16({0xF800, 0x07E0, 0x001F});
                    Bytes second = pixels16({0x001F, 0xF800, 0x07E0});
                    rows.insert(rows.end(), second.begin(), second.end());
                    return rows;
                }(),
                {{1, {255, 0, 0, 0, 255, 0, 0, 0, 255}}, {0, {0, 0, 255, 255, 0, 0, 0, 255, 0}}, kNoRowWritten}}),
    rowCaseName);

TEST(Rgb565RowsAll, EveryValueGivesTheFormulasResult) {
    // All 65,536 values in one picture of 256 x 256.
    Bytes pixels;
    // A row of 256 values takes 512 bytes, already a multiple of 4, so no padding is needed and
    // value v lies in row v / 256 at column v % 256.
    for (uint32_t v = 0; v < 65536; ++v) {
        pixels.push_back(static_cast<uint8_t>(v));
        pixels.push_back(static_cast<uint8_t>(v >> 8));
    }
    Opened o(cdrFile(dibWithPixels(16, 3, 256, 256, pixels)));
    ASSERT_TRUE(o.open());
    const auto got = allRows(o.picture());
    ASSERT_EQ(got.rows.size(), 256u);
    for (uint32_t v = 0; v < 65536; ++v) {
        const uint8_t* rgb = got.rows[v / 256].data() + 3 * (v % 256);
        ASSERT_EQ(rgb[0], ((v >> 11) & 31) * 255 / 31) << v;
        ASSERT_EQ(rgb[1], ((v >> 5) & 63) * 255 / 63) << v;
        ASSERT_EQ(rgb[2], (v & 31) * 255 / 31) << v;
    }
}

}  // namespace
}  // namespace cdrtest

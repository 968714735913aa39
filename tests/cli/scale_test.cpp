// --size: scaled down by area averaging, keeping the shape.
#include <gtest/gtest.h>

#include "expected.h"
#include "tool_run.h"

namespace clitest {
namespace {

// A 24-bit drawing from colours given top row first as 0xRRGGBB.
cdrtest::Bytes rgbDrawing(const std::vector<std::vector<uint32_t>>& topDown) {
    cdrtest::Dib dib;
    dib.width = static_cast<int32_t>(topDown[0].size());
    dib.height = static_cast<int32_t>(topDown.size());
    dib.bitCount = 24;
    std::vector<cdrtest::Bytes> stored;  // bottom row first
    for (auto row = topDown.rbegin(); row != topDown.rend(); ++row) {
        cdrtest::Bytes bytes;
        for (uint32_t c : *row) {
            bytes.push_back(static_cast<uint8_t>(c));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
            bytes.push_back(static_cast<uint8_t>(c >> 16));
        }
        stored.push_back(bytes);
    }
    dib.pixels = cdrtest::padRows(stored);
    return cdrtest::cdrFile(dib);
}

struct ScaleCase {
    const char* name;
    std::vector<std::vector<uint32_t>> picture;
    int size;
    std::vector<std::vector<uint32_t>> expected;
};

TEST(Scale, AreaAveragesKnownPictures) {
    const ScaleCase cases[] = {
        // Halved: each output pixel is the mean of a 2 x 2 block (127.5 rounds up).
        {"halved",
         {{0xFF0000, 0x0000FF, 0x0A141E, 0x1E2832}, {0x00FF00, 0xFFFFFF, 0x323C46, 0x46505A}},
         2,
         {{0x808080, 0x28323C}}},
        // 3 x 3 to 2 x 2: an output pixel covers 1.5 input pixels each way,
        // so corners weigh 1, edges 1/2 and the middle 1/4 (of 2.25).
        {"three to two",
         {{0x000000, 0x240000, 0x480000}, {0x240000, 0x480000, 0x6C0000}, {0x480000, 0x6C0000, 0x900000}},
         2,
         {{0x180000, 0x480000}, {0x480000, 0x780000}}},
        // Already small enough: never enlarged.
        {"kept", {{0x123456, 0x654321}}, 5, {{0x123456, 0x654321}}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("in.cdr", rgbDrawing(c.picture));
        for (const char* out : {"out.png", "out.bmp", "out.ppm"}) {
            SCOPED_TRACE(out);
            // The thumbnailer form: the last operand names the picture.
            const ToolRun run = runTool({"--size", std::to_string(c.size), "in.cdr", out}, folder.path());
            ASSERT_EQ(run.status, 0) << run.err;
            const Picture p = readPicture(folder / out);
            ASSERT_EQ(p.height, static_cast<int32_t>(c.expected.size()));
            ASSERT_EQ(p.width, static_cast<int32_t>(c.expected[0].size()));
            for (int32_t y = 0; y < p.height; ++y) {
                for (int32_t x = 0; x < p.width; ++x) EXPECT_EQ(colourAt(p, x, y), c.expected[y][x]) << x << "," << y;
            }
        }
    }
}

TEST(Scale, KeepsTheShapeOfPalettePictures) {
    TempFolder folder;
    folder.write("sample.cdr", readFile(CDR_SAMPLE));
    folder.write("tall.cdr", formDrawing(cdrtest::Form::Rle4, 30, 301));
    const ToolRun run = runTool({"-q", "--size", "100", "sample.cdr", "tall.cdr"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture sample = readPng(folder / "sample.png");
    EXPECT_EQ(sample.width, 100);
    EXPECT_EQ(sample.height, 75);
    EXPECT_FALSE(sample.paletted);  // averaged colours need not be in the palette
    const Picture tall = readPng(folder / "tall.png");
    EXPECT_EQ(tall.width, 10);
    EXPECT_EQ(tall.height, 100);

    // A single-colour region stays that colour: the sky at the top left.
    const Picture full = expectedPicture(readFile(CDR_SAMPLE));
    EXPECT_EQ(colourAt(sample, 2, 2), colourAt(full, 8, 8));
}

}  // namespace
}  // namespace clitest

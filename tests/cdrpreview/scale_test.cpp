// --size: scaled down by area averaging, keeping the shape.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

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

struct Chunk {
    std::string type;
    cdrtest::Bytes data;
};

// The chunks of a PNG file, each CRC checked; empty when the file is not
// a sequence of sound chunks ending at IEND.
std::vector<Chunk> pngChunks(const cdrtest::Bytes& file) {
    static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) return {};
    auto big32 = [&](size_t at) {
        return static_cast<uint32_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    };
    std::vector<Chunk> chunks;
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const uint64_t length = big32(at);
        if (at + 12 + length > file.size()) return {};
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &file[at + 4], static_cast<uInt>(length + 4)));
        if (crc != big32(at + 8 + length)) return {};
        chunks.push_back({std::string(file.begin() + at + 4, file.begin() + at + 8),
                          cdrtest::Bytes(file.begin() + at + 8, file.begin() + at + 8 + length)});
        at += 12 + length;
        if (chunks.back().type == "IEND") return at == file.size() ? chunks : std::vector<Chunk>{};
    }
    return {};
}

// Thumbnails are deflated whole when they are small and a row at a time
// through libpng when not: either way the file is sound PNG, keeps the
// resolution, and holds the pixels of the same thumbnail written as PPM.
TEST(Scale, ThumbnailPngsAreSoundAtEverySize) {
    struct Case {
        const char* name;
        cdrtest::Form form;
        int32_t width, height;
        int size;
    };
    const Case cases[] = {
        {"24-bit", cdrtest::Form::Rgb24, 301, 203, 100},
        {"8-bit, averaged through its palette", cdrtest::Form::Pal8, 640, 480, 256},
        {"one row", cdrtest::Form::Rgb24, 600, 3, 256},
        {"one column", cdrtest::Form::Rgb565, 3, 600, 256},
        {"too large to hold whole", cdrtest::Form::Rgb24, 1800, 1800, 1700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("in.cdr", formDrawing(c.form, c.width, c.height));
        for (const char* out : {"out.png", "out.ppm"}) {
            const ToolRun run = runTool({"--size", std::to_string(c.size), "in.cdr", out}, folder.path());
            ASSERT_EQ(run.status, 0) << run.err;
        }
        const std::vector<Chunk> chunks = pngChunks(readFile(folder / "out.png"));
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.front().type, "IHDR");
        const auto phys = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& k) { return k.type == "pHYs"; });
        ASSERT_NE(phys, chunks.end());
        EXPECT_EQ(phys->data, (cdrtest::Bytes{0, 0, 0x0E, 0xC4, 0, 0, 0x0E, 0xC4, 1}));  // 3780 a metre each way
        const Picture png = readPng(folder / "out.png");
        const Picture ppm = readPpm(folder / "out.ppm");
        ASSERT_TRUE(png.error.empty()) << png.error;
        EXPECT_EQ(png.width, ppm.width);
        EXPECT_EQ(png.height, ppm.height);
        EXPECT_LE(std::max(png.width, png.height), c.size);
        EXPECT_TRUE(png.rgb == ppm.rgb);
    }
}

}  // namespace
}  // namespace clitest

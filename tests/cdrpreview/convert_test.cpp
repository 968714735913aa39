// Pictures written by the tool match what the reader delivers, pixel for
// pixel, in every output format and for every stored form.
#include <gtest/gtest.h>

#include "expected.h"
#include "tool_run.h"

namespace clitest {
namespace {

using cdrtest::Form;

// Compares by colour through colourAt, so a palette picture can be held against the RGB one that
// expectedPicture gives. The reading error and the sizes come first, since the loops index both
// pictures by the expected size. A failing ASSERT leaves only this function: the first wrong pixel
// is reported instead of thousands, and the calling test carries on.
void expectSamePixels(const Picture& actual, const Picture& expected) {
    ASSERT_TRUE(actual.error.empty()) << actual.error;
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    for (int32_t y = 0; y < expected.height; ++y) {
        for (int32_t x = 0; x < expected.width; ++x) {
            ASSERT_EQ(colourAt(actual, x, y), colourAt(expected, x, y)) << "pixel " << x << ", " << y;
        }
    }
}

bool isPaletteForm(Form form) { return form != Form::Rgb24 && form != Form::Rgb565; }

// Bits per pixel expected in the written file, not in the drawing. Run-length forms count as the
// depth they unpack to, and Rgb565 falls to the default because its 16 bits are delivered as
// 24-bit RGB.
int32_t storedBits(Form form) {
    switch (form) {
        case Form::Pal1: return 1;
        case Form::Pal4: case Form::Rle4: return 4;
        case Form::Pal8: case Form::Rle8: return 8;
        default: return 24;
    }
}

// Each name serves both as the value of --format and as the file extension.
const char* const kFormats[] = {"png", "bmp", "ppm"};

TEST(Convert, EveryStoredFormInEveryFormat) {
    for (Form form : cdrtest::kAllForms) {
        // A new folder for each form, so a picture left by the form before cannot pass for this
        // one's.
        TempFolder folder;
        const cdrtest::Bytes drawing = formDrawing(form);
        folder.write("in.cdr", drawing);
        const Picture expected = expectedPicture(drawing);
        for (const char* format : kFormats) {
            SCOPED_TRACE(std::string(cdrtest::formName(form)) + " as " + format);
            const std::string out = std::string("out.") + format;
            const ToolRun run = runTool({"-o", out, "in.cdr"}, folder.path());
            // ASSERT here ends the whole test: without a picture there is nothing to compare.
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const Picture written = readPicture(folder / out);
            expectSamePixels(written, expected);
            // Palette pictures stay palette pictures of their depth where the
            // format has them; 16- and 24-bit ones are RGB.
            const bool paletted = isPaletteForm(form) && std::string(format) != "ppm";
            EXPECT_EQ(written.paletted, paletted);
            // PNG states its depth per channel, so an RGB picture reads back as 8 there but as 24
            // in a BMP. Pal4 gives 4 in both; Rgb565 gives 8 in PNG and 24 in BMP. PPM has no
            // palette and its depth is not compared.
            const int32_t bits = std::string(format) == "png" && !paletted ? 8 : storedBits(form);
            if (std::string(format) != "ppm") {
                EXPECT_EQ(written.bits, bits);
            }
        }
    }
}

TEST(Convert, SampleNextToItInEachFormat) {
    TempFolder folder;
    const cdrtest::Bytes sample = readFile(CDR_SAMPLE);
    folder.write("sample.cdr", sample);
    const Picture expected = expectedPicture(sample);
    // expectedPicture returns a bare Picture when the library cannot open the drawing. Pinning the
    // width keeps an empty expectation from matching an empty result.
    ASSERT_EQ(expected.width, 320);
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        // Without -o the picture is named after the drawing and put beside it: sample.cdr becomes
        // sample.png, sample.bmp and sample.ppm in turn, which the listing after the loop
        // confirms.
        const ToolRun run = runTool({"--format", format, "sample.cdr"}, folder.path());
        ASSERT_EQ(run.status, 0) << run.err;
        expectSamePixels(readPicture(folder / (std::string("sample.") + format)), expected);
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"sample.bmp", "sample.cdr", "sample.png", "sample.ppm"}));
}

TEST(Convert, PadMonoWidensOneBitPictures) {
    TempFolder folder;
    // Neither side is a multiple of 8, so the padding shows in both directions: 13 x 7 becomes 16
    // x 8. The same option is passed to expectedPicture, so the added pixels are compared as well.
    const cdrtest::Bytes drawing = formDrawing(Form::Pal1, 13, 7);
    folder.write("mono.cdr", drawing);
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        const std::string out = std::string("mono.") + format;
        ASSERT_EQ(runTool({"--pad-mono", "-o", out, "mono.cdr"}, folder.path()).status, 0);
        const Picture written = readPicture(folder / out);
        EXPECT_EQ(written.width, 16);
        EXPECT_EQ(written.height, 8);
        expectSamePixels(written, expectedPicture(drawing, true));
    }
}

// An 8-bit drawing of 13 x 7 whose stored data is given.
cdrtest::Bytes pal8Drawing(const cdrtest::Bytes& pixels, uint32_t compression) {
    // Only the compression and the data are replaced. The header goes on promising 7 rows of 13
    // pixels, whatever the given data holds, and that is what makes a short preview detectable.
    cdrtest::Dib dib = cdrtest::patternPicture(Form::Pal8, 13, 7);
    dib.compression = compression;
    dib.pixels = pixels;
    return cdrtest::cdrFile(dib, false);
}

// The pattern's index rows, stored order, for run-length encoding.
std::vector<cdrtest::Bytes> indexRows(int32_t count) {
    const cdrtest::Dib dib = cdrtest::patternPicture(Form::Pal8, 13, 7);
    std::vector<cdrtest::Bytes> rows;
    for (int32_t y = 0; y < count; ++y) {
        // Stored rows are padded to a multiple of 4 bytes, so 13 indices take 16. Row 2 is bytes
        // 32 to 44; the padding stays out of the run-length codes. count may not exceed the
        // pattern's 7 rows, or the iterators run past the data.
        rows.emplace_back(dib.pixels.begin() + 16 * y, dib.pixels.begin() + 16 * y + 13);
    }
    return rows;
}

// The codes with their closing end of picture (0, 1) made an end of row.
cdrtest::Bytes endingWithRowEnd(cdrtest::Bytes codes) {
    // Turns the last pair (0, 1) into (0, 0), so that more codes can follow as further rows. The
    // codes must not be empty, as back() needs an element.
    codes.back() = 0;
    return codes;
}

// Stops the data after three of seven rows in four ways, and checks for each format the exit
// status, the exact message and the pixels. A damaged preview gives status 1 and still writes a
// picture; one that ends by its own code gives status 0 and no message.
TEST(Convert, RowsStoppingEarlyAreKeptAndExplained) {
    const cdrtest::Bytes whole = pal8Drawing(cdrtest::patternPicture(Form::Pal8, 13, 7).pixels, 0);
    cdrtest::Bytes rawCut = cdrtest::patternPicture(Form::Pal8, 13, 7).pixels;
    rawCut.resize(3 * 16);  // three stored rows of 16 bytes
    cdrtest::Bytes rleCut = cdrtest::encodeRle8(indexRows(7));
    // The three-row encoding is as long as the first three rows of the full one, because its end
    // of picture code takes the place of an end of row code. Five bytes more therefore leave the
    // fourth row unfinished.
    rleCut.resize(cdrtest::encodeRle8(indexRows(3)).size() + 5);  // inside the fourth row
    cdrtest::Bytes jump = endingWithRowEnd(cdrtest::encodeRle8(indexRows(3)));
    // The escape 0, 2 followed by the distances 1 and 1: one pixel across and one row on. A
    // complete set of codes is added after it, so it is the jump that stops the reader and not a
    // lack of data.
    for (uint8_t b : {0, 2, 1, 1}) jump.push_back(b);
    const cdrtest::Bytes rest = cdrtest::encodeRle8(indexRows(7));
    jump.insert(jump.end(), rest.begin(), rest.end());

    struct Case {
        const char* name;
        cdrtest::Bytes drawing;
        int status;
        std::string message;  // before ": 3 of 7 rows arrived..."
    };
    const Case cases[] = {
        {"raw data cut", pal8Drawing(rawCut, 0), 1, "its preview ends early"},
        {"run-length data cut", pal8Drawing(rleCut, 1), 1, "its preview ends early"},
        {"run-length jump", pal8Drawing(jump, 1), 1,
         "its preview uses a run-length jump (delta code), which the reader does not follow"},
        // The picture's own end code: the rows after it are background.
        {"end of picture code", pal8Drawing(cdrtest::encodeRle8(indexRows(3)), 1), 0, ""},
    };
    // Taken from the undamaged drawing, as the rows that did arrive must have the colours they
    // have there.
    const Picture full = expectedPicture(whole);
    for (const Case& c : cases) {
        TempFolder folder;
        folder.write("cut.cdr", c.drawing);
        for (const char* format : kFormats) {
            SCOPED_TRACE(std::string(c.name) + " as " + format);
            const std::string out = std::string("cut.") + format;
            const ToolRun run = runTool({"-o", out, "cut.cdr"}, folder.path());
            EXPECT_EQ(run.status, c.status);
            // An empty message stands for silence on standard error. Otherwise the whole text is
            // compared, so a second line or a repeated one fails too.
            const std::string message = c.message.empty() ? "" : "cdrpreview: cut.cdr: " + c.message +
                                        ": 3 of 7 rows arrived; they are written to " + out + ", the rest left blank\n";
            EXPECT_EQ(run.err, message);
            const Picture written = readPicture(folder / out);
            ASSERT_EQ(written.height, 7);
            // The bottom rows are stored first: they arrived. The others are
            // palette entry 0 (red 0, green 255, blue 0).
            for (int32_t y = 0; y < 7; ++y) {
                for (int32_t x = 0; x < 13; ++x) {
                    // Rows are stored bottom up, so stored rows 0, 1 and 2 are y = 6, 5 and 4.
                    // With 3 of 7 rows there, y from 0 to 3 is blank.
                    const uint32_t want = y >= 4 ? colourAt(full, x, y) : 0x00FF00;
                    ASSERT_EQ(colourAt(written, x, y), want) << x << ", " << y;
                }
            }
        }
    }
}

TEST(Convert, StandardInputAndOutput) {
    const cdrtest::Bytes sample = readFile(CDR_SAMPLE);
    const Picture expected = expectedPicture(sample);
    TempFolder folder;
    // A pipe cannot seek: the tool goes back to the header all the same.
    const ToolRun piped = runTool({"-"}, folder.path(), sample, StandardInput::Pipe);
    ASSERT_EQ(piped.status, 0) << piped.err;
    // With "-" as the input and no -o, the picture goes to standard output, as PNG. It is saved to
    // a file here because the picture readers take a path.
    folder.write("piped.png", cdrtest::Bytes(piped.out.begin(), piped.out.end()));
    expectSamePixels(readPng(folder / "piped.png"), expected);

    // A run-length drawing as a redirected file, the other kind of standard input. No format is
    // given, so the .bmp in the output name decides it.
    const cdrtest::Bytes rle = formDrawing(Form::Rle4, 40, 30);
    const ToolRun fromFile = runTool({"-o", "rle.bmp", "-"}, folder.path(), rle, StandardInput::File);
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    expectSamePixels(readBmp(folder / "rle.bmp"), expectedPicture(rle));

    // The reverse direction: a named drawing with its picture sent to standard output, where no
    // file name can tell the format and -f does.
    const ToolRun toStdout = runTool({"-f", "ppm", "-o", "-", CDR_SAMPLE}, folder.path());
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    folder.write("out.ppm", cdrtest::Bytes(toStdout.out.begin(), toStdout.out.end()));
    expectSamePixels(readPpm(folder / "out.ppm"), expected);
}

// Rows whose codes run well past the 64 KiB the tool keeps of a pipe: the
// reason the rows stopped is found all the same, and the same from a file.
TEST(Convert, LongRunLengthPreviewFromAPipe) {
    // At 4 bytes a row the jump comes after 20000 x 4 = 80000 bytes of codes, beyond the 65536 the
    // tool keeps. The 100 rows after it show that data was still to come when the reader stopped.
    constexpr int32_t kRows = 20100;
    constexpr int32_t kBeforeJump = 20000;
    cdrtest::Bytes codes;
    for (int32_t y = 0; y < kRows; ++y) {
        if (y == kBeforeJump) {
            // A jump of no pixels across and one row on, put in front of row 20000, so exactly
            // 20000 rows precede it.
            for (uint8_t b : {0, 2, 0, 1}) codes.push_back(b);
        }
        // One row: a run of one pixel with index y % 7, then the end of row code 0, 0. The picture
        // is 1 pixel wide, so that run fills the row.
        for (int b : {1, y % 7, 0, 0}) codes.push_back(static_cast<uint8_t>(b));
    }
    cdrtest::Dib dib;
    dib.width = 1;
    dib.height = kRows;
    dib.compression = 1;
    dib.between = cdrtest::storedPalette(256);
    dib.pixels = codes;
    const cdrtest::Bytes drawing = cdrtest::cdrFile(dib);
    // Holds the test to its purpose: were the drawing to shrink below what the tool keeps, the
    // checks below would pass without trying the long case.
    ASSERT_GT(drawing.size(), 80000u);

    TempFolder folder;
    folder.write("long.cdr", drawing);
    // The part of the message that must be the same for both kinds of input; only the names of the
    // source and the target around it differ.
    const std::string why = "its preview uses a run-length jump (delta code), which the reader does not follow: " +
                            std::to_string(kBeforeJump) + " of " + std::to_string(kRows) + " rows arrived";
    const ToolRun piped = runTool({"-f", "bmp", "-"}, folder.path(), drawing, StandardInput::Pipe);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "cdrpreview: standard input: " + why +
                             "; they are written to standard output, the rest left blank\n");
    const ToolRun fromFile = runTool({"-o", "long.bmp", "long.cdr"}, folder.path());
    EXPECT_EQ(fromFile.status, 1);
    EXPECT_EQ(fromFile.err, "cdrpreview: long.cdr: " + why + "; they are written to long.bmp, the rest left blank\n");
    folder.write("piped.bmp", cdrtest::Bytes(piped.out.begin(), piped.out.end()));
    // Compared byte for byte and not by pixel, so the headers and the blank rows must agree as
    // well.
    EXPECT_EQ(readFile(folder / "piped.bmp"), readFile(folder / "long.bmp"));
}

TEST(Convert, NonSeekableInputThatIsNotADrawing) {
    TempFolder folder;
    // More than the 64 KiB the tool keeps of a pipe, so the refusal is tried with input still
    // waiting.
    const cdrtest::Bytes text(100000, 'x');
    const ToolRun run = runTool({"-"}, folder.path(), text, StandardInput::Pipe);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "standard input: not a CDR drawing")) << run.err;
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace clitest

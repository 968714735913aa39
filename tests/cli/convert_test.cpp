// Pictures written by the tool match what the reader delivers, pixel for
// pixel, in every output format and for every stored form.
#include <gtest/gtest.h>

#include "expected.h"
#include "tool_run.h"

namespace clitest {
namespace {

using cdrtest::Form;

// The size checks come first, so the loops, bounded by expected, stay inside actual too. A failed
// ASSERT returns from this helper alone: the calling test carries on with its next line.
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

// Bits per pixel looked for in the output, not always those stored: Rgb565 falls to the default
// and is expected as 24, while Rle4 and Rle8 keep the 4 and 8 of their palette indexes.
int32_t storedBits(Form form) {
    switch (form) {
        case Form::Pal1: return 1;
        case Form::Pal4: case Form::Rle4: return 4;
        case Form::Pal8: case Form::Rle8: return 8;
        default: return 24;
    }
}

const char* const kFormats[] = {"png", "bmp", "ppm"};

TEST(Convert, EveryStoredFormInEveryFormat) {
    for (Form form : cdrtest::kAllForms) {
        TempFolder folder;
        const cdrtest::Bytes drawing = formDrawing(form);
        folder.write("in.cdr", drawing);
        const Picture expected = expectedPicture(drawing);
        for (const char* format : kFormats) {
            SCOPED_TRACE(std::string(cdrtest::formName(form)) + " as " + format);
            const std::string out = std::string("out.") + format;
            const ToolRun run = runTool({"-o", out, "in.cdr"}, folder.path());
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const Picture written = readPicture(folder / out);
            expectSamePixels(written, expected);
            // Palette pictures stay palette pictures of their depth where the
            // format has them; 16- and 24-bit ones are RGB.
            const bool paletted = isPaletteForm(form) && std::string(format) != "ppm";
            EXPECT_EQ(written.paletted, paletted);
            // PNG states its depth per sample, BMP per pixel. So Rgb565 gives 8 in PNG and 24 in
            // BMP, while Pal4 gives 4 in both.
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
    // A literal width shows that the sample was really read; expectedPicture returns a default
    // Picture when the open fails.
    ASSERT_EQ(expected.width, 320);
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        const ToolRun run = runTool({"--format", format, "sample.cdr"}, folder.path());
        ASSERT_EQ(run.status, 0) << run.err;
        expectSamePixels(readPicture(folder / (std::string("sample.") + format)), expected);
    }
    // Without -o each output takes its name from the input and the format. entries() sorts, so the
    // input stands between bmp and png, and a leftover file would fail the comparison.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"sample.bmp", "sample.cdr", "sample.png", "sample.ppm"}));
}

TEST(Convert, PadMonoWidensOneBitPictures) {
    TempFolder folder;
    const cdrtest::Bytes drawing = formDrawing(Form::Pal1, 13, 7);
    folder.write("mono.cdr", drawing);
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        const std::string out = std::string("mono.") + format;
        ASSERT_EQ(runTool({"--pad-mono", "-o", out, "mono.cdr"}, folder.path()).status, 0);
        const Picture written = readPicture(folder / out);
        // The literal sizes matter: the comparison below takes its size from the reader's own
        // padding, so alone it would accept a wrong size that both share. 13 columns go up to 16
        // and 7 rows to 8.
        EXPECT_EQ(written.width, 16);
        EXPECT_EQ(written.height, 8);
        expectSamePixels(written, expectedPicture(drawing, true));
    }
}

TEST(Convert, PreviewEndingEarlyKeepsTheRowsThatArrived) {
    cdrtest::Dib dib = cdrtest::patternPicture(Form::Pal8, 13, 7);
    const cdrtest::Bytes whole = cdrtest::cdrFile(dib, false);
    cdrtest::Bytes cut = whole;
    // 1024 is 256 palette entries of 4 bytes, so the rows begin at byte 1098. Cutting at 1098 + 48
    // = 1146 keeps three of the seven rows whole, each 13 pixels padded to 16 bytes.
    const size_t pixelsAt = 34 + 40 + 1024;
    cut.resize(pixelsAt + 3 * 16);  // three stored rows of 16 bytes
    TempFolder folder;
    folder.write("cut.cdr", cut);
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        const std::string out = std::string("cut.") + format;
        const ToolRun run = runTool({"-o", out, "cut.cdr"}, folder.path());
        // A partial picture counts as a failure in the exit status even though the file is
        // written, so both are checked.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "cdrpreview: cut.cdr: its preview ends early: 3 of 7 rows arrived; they are written to " +
                               out + ", the rest left blank\n");
        const Picture written = readPicture(folder / out);
        const Picture full = expectedPicture(whole);
        ASSERT_EQ(written.height, 7);
        // The bottom rows are stored first: they arrived. The others are
        // palette entry 0 (red 0, green 255, blue 0), or black in PPM.
        const uint32_t blank = std::string(format) == "ppm" ? 0x000000 : 0x00FF00;
        // y counts from the top, so the three stored rows that arrived are y = 4, 5 and 6, and 0
        // to 3 must be blank.
        for (int32_t y = 0; y < 7; ++y) {
            for (int32_t x = 0; x < 13; ++x) {
                const uint32_t want = y >= 4 ? colourAt(full, x, y) : blank;
                ASSERT_EQ(colourAt(written, x, y), want) << x << ", " << y;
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
    folder.write("piped.png", cdrtest::Bytes(piped.out.begin(), piped.out.end()));
    expectSamePixels(readPng(folder / "piped.png"), expected);

    const cdrtest::Bytes rle = formDrawing(Form::Rle4, 40, 30);
    const ToolRun fromFile = runTool({"-o", "rle.bmp", "-"}, folder.path(), rle, StandardInput::File);
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    expectSamePixels(readBmp(folder / "rle.bmp"), expectedPicture(rle));

    // runTool changes to the folder before starting the tool, so CDR_SAMPLE has to be an absolute
    // path to be found from there.
    const ToolRun toStdout = runTool({"-f", "ppm", "-o", "-", CDR_SAMPLE}, folder.path());
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    folder.write("out.ppm", cdrtest::Bytes(toStdout.out.begin(), toStdout.out.end()));
    expectSamePixels(readPpm(folder / "out.ppm"), expected);
}

TEST(Convert, NonSeekableInputThatIsNotADrawing) {
    TempFolder folder;
    // More than a Linux pipe holds by default (65536 bytes), so the feeder in runTool may still be
    // writing when the tool gives up; its write then fails and the run goes on.
    const cdrtest::Bytes text(100000, 'x');
    const ToolRun run = runTool({"-"}, folder.path(), text, StandardInput::Pipe);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "standard input: not a CDR drawing")) << run.err;
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace clitest

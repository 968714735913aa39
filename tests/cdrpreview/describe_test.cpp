// --info and --json: what the preview is and where it sits.
#include <gtest/gtest.h>

#include "cdrpicture.h"
#include "expected.h"
#include "tool_run.h"

namespace clitest {
namespace {

using cdrtest::Form;

struct JsonCase {
    Form form;
    bool padMono;
    const char* fields;  // after the file name, up to the bytes the file holds
    bool topDown = false;  // the rows stored top row first (a negative height in the header)
};

// The fields after pixelDataOffset for a drawing the file holds whole: its
// size, and the bytes its rows need as the library counts them (none for a
// preview that is not delivered). Stored rows are all there; run-length
// rows are counted at the most they can take, which a whole file may hold
// or not: that is not known without reading them.
std::string storedBytesFields(const cdrtest::Bytes& drawing, bool padMono) {
    const cdrp_options options{padMono ? 1 : 0, 0};
    cdrp_drawing* d = cdrp_open_memory(drawing.data(), drawing.size(), &options, nullptr);
    int exact = 0;
    const int64_t needed = cdrp_bytes_for_rows(d, &exact);
    cdrp_close(d);
    const std::string size = R"(,"fileSize":)" + std::to_string(drawing.size());
    if (needed == 0) return size + R"(,"bytesForRows":null,"bytesForRowsExact":null,"cutInRows":null})";
    const bool heldAll = static_cast<int64_t>(drawing.size()) >= needed;
    EXPECT_TRUE(heldAll || !exact);
    return size + R"(,"bytesForRows":)" + std::to_string(needed) + R"(,"bytesForRowsExact":)" +
           (exact ? "true" : "false") + R"(,"cutInRows":)" + (heldAll ? "false" : "null") + "}";
}

cdrtest::Bytes storedTopDown(Form form) {
    cdrtest::Dib dib = cdrtest::patternPicture(form, 13, 7);
    dib.height = -dib.height;
    return cdrtest::cdrFile(dib);
}

TEST(Describe, JsonFieldsForEachKindOfPreview) {
    const JsonCase cases[] = {
        {Form::Pal8, false,
         R"("width":13,"height":7,"topDown":false,"widthInches":0.135417,"heightInches":0.0729167,"bitsPerPixel":8,)"
         R"("deliveredBitsPerPixel":8,"compression":"none","compressionName":"no compression","pixelKind":1,"pixelKindName":"palette indices",)"
         R"("paletteEntries":256,"rowBytes":13,"headerOffset":34,"pixelDataOffset":1098)"},
        {Form::Rle4, false,
         R"("width":13,"height":7,"topDown":false,"widthInches":0.135417,"heightInches":0.0729167,"bitsPerPixel":4,)"
         R"("deliveredBitsPerPixel":4,"compression":"rle4","compressionName":"RLE4","pixelKind":1,"pixelKindName":"palette indices",)"
         R"("paletteEntries":16,"rowBytes":7,"headerOffset":34,"pixelDataOffset":138)"},
        {Form::Rgb565, false,
         R"("width":13,"height":7,"topDown":false,"widthInches":0.135417,"heightInches":0.0729167,"bitsPerPixel":16,)"
         R"("deliveredBitsPerPixel":24,"compression":"bitfields","compressionName":"bit fields","pixelKind":4,"pixelKindName":"RGB",)"
         R"("paletteEntries":0,"rowBytes":39,"headerOffset":34,"pixelDataOffset":86)"},
        // Widened to 16 x 8; the size in inches stays the stored picture's.
        {Form::Pal1, true,
         R"("width":16,"height":8,"topDown":false,"widthInches":0.135417,"heightInches":0.0729167,"bitsPerPixel":1,)"
         R"("deliveredBitsPerPixel":1,"compression":"none","compressionName":"no compression","pixelKind":3,"pixelKindName":"1-bit indices",)"
         R"("paletteEntries":2,"rowBytes":2,"headerOffset":34,"pixelDataOffset":82)"},
        // Stored top row first: the height is still the number of rows.
        {Form::Rgb24, false,
         R"("width":13,"height":7,"topDown":true,"widthInches":0.135417,"heightInches":0.0729167,"bitsPerPixel":24,)"
         R"("deliveredBitsPerPixel":24,"compression":"none","compressionName":"no compression","pixelKind":4,"pixelKindName":"RGB",)"
         R"("paletteEntries":0,"rowBytes":39,"headerOffset":34,"pixelDataOffset":74)",
         true},
    };
    TempFolder folder;
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(cdrtest::formName(c.form));
        const cdrtest::Bytes drawing = c.topDown ? storedTopDown(c.form) : formDrawing(c.form);
        folder.write("d.cdr", drawing);
        std::vector<std::string> args = {"--json", "d.cdr"};
        if (c.padMono) args.insert(args.begin(), "--pad-mono");
        const ToolRun run = runTool(args, folder.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, std::string(R"({"file":"d.cdr",)") + c.fields + storedBytesFields(drawing, c.padMono) + "\n");
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"d.cdr"});  // nothing written
}

TEST(Describe, InfoLineAndFailuresInOrder) {
    TempFolder folder;
    folder.write("a.cdr", formDrawing(Form::Rle8, 200, 100));
    folder.write("b \"q\".cdr", cdrtest::Bytes{'n', 'o'});
    folder.write("c.cdr", formDrawing(Form::Rgb24, 96, 48));
    const ToolRun info = runTool({"-q", "--info", "a.cdr", "b \"q\".cdr", "c.cdr"}, folder.path());
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.out,
              "a.cdr: 200 x 100 pixels (2.083 x 1.042 in), 8 bits per pixel, RLE8, palette indices (pixel kind 1), "
              "256 palette entries, header at byte 34, pixels at byte 1098\n"
              "c.cdr: 96 x 48 pixels (1.000 x 0.500 in), 24 bits per pixel, no compression, RGB (pixel kind 4), "
              "0 palette entries, header at byte 34, pixels at byte 74\n");
    EXPECT_EQ(info.errLines().size(), 1u);
    EXPECT_TRUE(contains(info.err, "b \"q\".cdr: the file is too short to be a CDR drawing (2 bytes)")) << info.err;

    // Scripts get one object a line for every file, failures included.
    const ToolRun json = runTool({"-q", "-j", "3", "--json", "a.cdr", "b \"q\".cdr", "c.cdr"}, folder.path());
    EXPECT_EQ(json.status, 1);
    const std::vector<std::string> lines = linesOf(json.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(contains(lines[0], R"({"file":"a.cdr","width":200,)"));
    EXPECT_TRUE(contains(lines[1], R"x({"file":"b \"q\".cdr","error":"the file is too short to be a CDR drawing (2 bytes)","status":"TOO_SHORT"})x")) << lines[1];
    EXPECT_TRUE(contains(lines[2], R"({"file":"c.cdr","width":96,)"));
}

// A preview stored top row first is described with its real height and
// says so; converting it gives the library's reason and writes nothing.
TEST(Describe, TopDownPreviewsSayHowTheyAreStored) {
    TempFolder folder;
    folder.write("t.cdr", storedTopDown(Form::Pal1));
    const ToolRun info = runTool({"--info", "t.cdr"}, folder.path());
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out,
              "t.cdr: 13 x 7 pixels (0.135 x 0.073 in), stored top row first, 1 bit per pixel, no compression, "
              "1-bit indices (pixel kind 3), 2 palette entries, header at byte 34, pixels at byte 82\n");
    const ToolRun convert = runTool({"t.cdr"}, folder.path());
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(convert.err,
              "cdrpreview: t.cdr: its preview is stored top row first, which this reader does not deliver "
              "(13 x 7 pixels)\n");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"t.cdr"});
}

}  // namespace
}  // namespace clitest

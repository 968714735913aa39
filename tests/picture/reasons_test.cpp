// Why a drawing gives no picture, or only part of one, in the words the
// tool prints; and the run-length walk that tells the ways rows stop.
#include <gtest/gtest.h>

#include "picture_fixtures.h"
#include "run_length_walk.h"

namespace picturetest {
namespace {

using cdrtest::Form;

Bytes withForm(uint16_t bits, uint32_t compression, int32_t width = 8) {
    cdrtest::Dib dib = cdrtest::patternPicture(Form::Rgb24, 8, 4);
    dib.width = width;
    dib.bitCount = bits;
    dib.compression = compression;
    return cdrtest::cdrFile(dib);
}

// A run-length drawing whose header claims width (the rows hold what they
// hold: the claim alone decides).
Bytes claimedWidth(Form form, int32_t width) {
    cdrtest::Dib dib = cdrtest::patternPicture(form, 8, 4);
    dib.width = width;
    return cdrtest::cdrFile(dib);
}

Bytes cutTo(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(Reasons, RefusedDrawingsSayWhy) {
    const Bytes pal8 = cdrtest::cdrFile(cdrtest::patternPicture(Form::Pal8, 8, 4), false);
    Bytes v5 = pal8;
    v5[34] = 124;
    struct Case {
        const char* what;
        Bytes drawing;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, CDRP_NOT_A_DRAWING, "not a CDR drawing with a preview (no preview chunk where one belongs)"},
        {"text", Bytes(300, 'a'), CDRP_NOT_A_DRAWING,
         "not a CDR drawing with a preview (no preview chunk where one belongs)"},
        {"start only", cutTo(pal8, 34), CDRP_HEADER_CUT_SHORT, "the drawing ends before its preview's header"},
        {"inside the header", cutTo(pal8, 34 + 30), CDRP_HEADER_CUT_SHORT, "the drawing ends inside its preview's header"},
        {"124-byte header", v5, CDRP_NOT_A_BITMAP, "its preview is not a bitmap the reader takes (a header of 124 bytes)"},
        {"32 bits", withForm(32, 0), CDRP_FORM_NOT_TAKEN,
         "the reader does not take its preview's form (32 bits per pixel, no compression)"},
        {"JPEG", withForm(24, 4), CDRP_FORM_NOT_TAKEN, "the reader does not take its preview's form (24 bits per pixel, JPEG)"},
        {"8 bits RLE4", withForm(8, 2), CDRP_FORM_NOT_TAKEN,
         "the reader does not take its preview's form (8 bits per pixel, RLE4)"},
        {"compression 9", withForm(8, 9), CDRP_FORM_NOT_TAKEN,
         "the reader does not take its preview's form (8 bits per pixel, compression 9)"},
        {"wide", withForm(24, 0, 7000), CDRP_TOO_WIDE,
         "its preview is wider than the reader takes (7000 pixels at 24 bits per pixel)"},
        // Run-length rows up to the longest stored row the reader takes,
        // 20,480 bytes, like uncompressed ones.
        {"wide RLE8", claimedWidth(Form::Rle8, 20481), CDRP_TOO_WIDE,
         "its preview is wider than the reader takes (20481 pixels at 8 bits per pixel)"},
        {"wide RLE4", claimedWidth(Form::Rle4, 40961), CDRP_TOO_WIDE,
         "its preview is wider than the reader takes (40961 pixels at 4 bits per pixel)"},
        {"RLE8 a billion pixels wide", claimedWidth(Form::Rle8, 1191182463), CDRP_TOO_WIDE,
         "its preview is wider than the reader takes (1191182463 pixels at 8 bits per pixel)"},
        {"inside the palette", cutTo(pal8, 34 + 40 + 500), CDRP_DAMAGED,
         "the drawing ends inside its preview's palette, or its preview's header is damaged"},
    };
    for (const Case& c : cases) {
        for (Way way : kAllWays) {
            SCOPED_TRACE(std::string(c.what) + " from " + wayName(way));
            Opened d(c.drawing, way);
            EXPECT_EQ(d.get(), nullptr);
            EXPECT_EQ(d.error().status, c.status);
            EXPECT_STREQ(d.error().message, c.message);
        }
    }
}

// The widest run-length rows taken open and are delivered.
TEST(Reasons, RunLengthRowsUpToTheLongestStoredRowOpen) {
    for (const auto& [form, width] : {std::pair{Form::Rle8, 20480}, std::pair{Form::Rle4, 40960}}) {
        SCOPED_TRACE(cdrtest::formName(form));
        Opened d(claimedWidth(form, width), Way::Memory);
        ASSERT_NE(d.get(), nullptr) << d.error().message;
        EXPECT_EQ(cdrp_describe(d.get())->width, width);
        std::vector<uint8_t> rows(static_cast<size_t>(width) * 4);
        cdrp_error e{};
        EXPECT_LT(cdrp_read_picture(d.get(), CDRP_FORM_INDEX8, rows.data(), static_cast<size_t>(width), &e),
                  CDRP_NOT_A_DRAWING)
            << e.message;
    }
}

// The codes of the pattern's rows (13 pixels a row) with one thing done to them.
std::vector<Bytes> indexRows(int32_t count) {
    const cdrtest::Dib dib = cdrtest::patternPicture(Form::Pal8, 13, 7);
    std::vector<Bytes> rows;
    for (int32_t y = 0; y < count; ++y) rows.emplace_back(dib.pixels.begin() + 16 * y, dib.pixels.begin() + 16 * y + 13);
    return rows;
}

Bytes pal8Drawing(const Bytes& pixels, uint32_t compression) {
    cdrtest::Dib dib = cdrtest::patternPicture(Form::Pal8, 13, 7);
    dib.compression = compression;
    dib.pixels = pixels;
    return cdrtest::cdrFile(dib, false);
}

TEST(Reasons, RowsThatStopEarlyComeBackBlankWithTheirCount) {
    Bytes raw = cdrtest::patternPicture(Form::Pal8, 13, 7).pixels;
    raw.resize(3 * 16);
    Bytes rleCut = cdrtest::encodeRle8(indexRows(7));
    rleCut.resize(cdrtest::encodeRle8(indexRows(3)).size() + 5);
    Bytes jump = cdrtest::encodeRle8(indexRows(3));
    jump.back() = 0;  // its end of picture made an end of row
    for (uint8_t b : {0, 2, 1, 1}) jump.push_back(b);
    const Bytes rest = cdrtest::encodeRle8(indexRows(7));
    jump.insert(jump.end(), rest.begin(), rest.end());
    struct Case {
        const char* what;
        Bytes drawing;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"raw data cut", pal8Drawing(raw, 0), CDRP_ENDED_EARLY, "its preview ends early: 3 of 7 rows arrived"},
        {"run-length data cut", pal8Drawing(rleCut, 1), CDRP_ENDED_EARLY, "its preview ends early: 3 of 7 rows arrived"},
        {"run-length jump", pal8Drawing(jump, 1), CDRP_RUN_LENGTH_JUMP,
         "its preview uses a run-length jump (delta code), which the reader does not follow: 3 of 7 rows arrived"},
        {"end of picture code", pal8Drawing(cdrtest::encodeRle8(indexRows(3)), 1), CDRP_OK, ""},
    };
    const Bytes whole = moduleRgb(pal8Drawing(cdrtest::patternPicture(Form::Pal8, 13, 7).pixels, 0));
    for (const Case& c : cases) {
        for (Way way : kAllWays) {
            SCOPED_TRACE(std::string(c.what) + " from " + wayName(way));
            Opened d(c.drawing, way);
            ASSERT_NE(d.get(), nullptr);
            int status = -1;
            cdrp_error error{};
            const Bytes rgb = readWhole(d.get(), CDRP_FORM_RGB8, &status, &error);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(error.message, c.message);
            EXPECT_EQ(error.rows_arrived, 3);
            // The three bottom rows arrived; the others are palette entry 0.
            const Bytes entry0 = {d.describe().palette[0], d.describe().palette[1], d.describe().palette[2]};
            for (size_t y = 0; y < 7; ++y) {
                for (size_t x = 0; x < 13; ++x) {
                    const size_t at = 3 * (13 * y + x);
                    const Bytes got(rgb.begin() + at, rgb.begin() + at + 3);
                    const Bytes want = y >= 4 ? Bytes(whole.begin() + at, whole.begin() + at + 3) : entry0;
                    ASSERT_EQ(got, want) << x << ", " << y;
                }
            }
        }
    }
}

TEST(Reasons, PreviewsWithNoRowsToDeliverOpenButDoNotDeliver) {
    cdrtest::Dib topDown = cdrtest::patternPicture(Form::Pal8, 8, 4);
    topDown.height = -4;
    cdrtest::Dib empty = cdrtest::patternPicture(Form::Pal8, 8, 4);
    empty.width = 0;
    struct Case {
        Bytes drawing;
        int status;
        const char* message;
    } cases[] = {
        {cdrtest::cdrFile(topDown), CDRP_TOP_DOWN,
         "its preview stores its rows top row first (negative height), which the reader does not deliver"},
        {cdrtest::cdrFile(empty), CDRP_NO_PIXELS, "its preview has no pixels (0 x 4 pixels)"},
    };
    for (const Case& c : cases) {
        Opened d(c.drawing, Way::Memory);
        ASSERT_NE(d.get(), nullptr);
        Bytes out(100);
        cdrp_error error{};
        EXPECT_EQ(cdrp_read_picture(d.get(), CDRP_FORM_RGB8, out.data(), 24, &error), c.status);
        EXPECT_STREQ(error.message, c.message);
        cdrp_band band{};
        EXPECT_EQ(cdrp_read_band(d.get(), CDRP_FORM_RGB8, out.data(), 24, 1, &band, &error), -1);
        EXPECT_EQ(error.status, c.status);
    }
}

// The walk sees the first code that stops the rows, whatever pieces the
// bytes come in.
TEST(RunLengthWalk, FindsTheFirstStoppingCodeInAnyPieces) {
    struct Case {
        const char* what;
        int32_t compression;
        Bytes codes;
        cdr::RunLengthStop stop;
    };
    const Case cases[] = {
        {"rows then end", 1, {3, 1, 0, 0, 2, 5, 0, 1}, cdr::RunLengthStop::EndOfPicture},
        {"jump in RLE8", 1, {3, 1, 0, 2, 0, 1, 0, 1}, cdr::RunLengthStop::Jump},
        {"jump followed in RLE4", 2, {3, 1, 0, 2, 0, 1, 0, 0, 0, 1}, cdr::RunLengthStop::EndOfPicture},
        // An absolute run's bytes (here 0, 1 and 0, 2) are pixels, not codes.
        {"absolute run in RLE8", 1, {0, 4, 0, 1, 0, 2, 0, 0}, cdr::RunLengthStop::None},
        {"odd absolute run in RLE8 padded", 1, {0, 3, 0, 1, 0, 9, 0, 1}, cdr::RunLengthStop::EndOfPicture},
        {"absolute run in RLE4", 2, {0, 5, 0, 1, 0, 9, 0, 1}, cdr::RunLengthStop::EndOfPicture},
        {"absolute run in RLE4 hiding an end", 2, {0, 8, 0, 1, 0, 2, 0, 0}, cdr::RunLengthStop::None},
        {"delta bytes that look like an end", 2, {0, 2, 0, 1, 0, 0}, cdr::RunLengthStop::None},
        {"data cut", 1, {5, 1, 0}, cdr::RunLengthStop::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cdr::RunLengthWalk whole(c.compression);
        whole.take(c.codes.data(), static_cast<int64_t>(c.codes.size()));
        EXPECT_EQ(whole.stop(), c.stop);
        cdr::RunLengthWalk pieces(c.compression);
        for (uint8_t b : c.codes) pieces.take(&b, 1);
        EXPECT_EQ(pieces.stop(), c.stop);
        pieces.restart();
        EXPECT_EQ(pieces.stop(), cdr::RunLengthStop::None);
    }
}

}  // namespace
}  // namespace picturetest

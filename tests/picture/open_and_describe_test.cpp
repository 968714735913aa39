// Every stored form opened every way the library takes a drawing: the same
// description and the same picture in every form.
#include <gtest/gtest.h>

#include <algorithm>

#include "corpus.h"
#include "picture_fixtures.h"

namespace picturetest {
namespace {

using cdrtest::Form;

// What a drawing of one stored form must report. paletteEntries also picks the checks below: above
// zero the picture is read as indices too, while zero means there must be no palette and no index
// form.
struct Expected {
    Form form;
    int32_t storedBits;
    int32_t compression;
    int32_t deliveredBits;
    int32_t pixelKind;
    int32_t paletteEntries;
};
// Stored and delivered depth differ only for Rgb565, where 16 stored bits come out as 24. The
// run-length forms keep their depth and palette size, so they are expected to deliver like plain
// Pal8 and Pal4 and differ only in compression.
const Expected kForms[] = {
    {Form::Pal1, 1, CDRP_COMPRESSION_NONE, 1, CDRP_PIXELS_MONO_INDICES, 2},
    {Form::Pal4, 4, CDRP_COMPRESSION_NONE, 4, CDRP_PIXELS_INDICES, 16},
    {Form::Pal8, 8, CDRP_COMPRESSION_NONE, 8, CDRP_PIXELS_INDICES, 256},
    {Form::Rgb24, 24, CDRP_COMPRESSION_NONE, 24, CDRP_PIXELS_RGB, 0},
    {Form::Rgb565, 16, CDRP_COMPRESSION_BITFIELDS, 24, CDRP_PIXELS_RGB, 0},
    {Form::Rle8, 8, CDRP_COMPRESSION_RLE8, 8, CDRP_PIXELS_INDICES, 256},
    {Form::Rle4, 4, CDRP_COMPRESSION_RLE4, 4, CDRP_PIXELS_INDICES, 16},
};

// RGB8 from INDEX8 through the palette, and RGBA8 without its alpha.
Bytes rgbOfIndices(const Bytes& indices, const cdrp_description& p) {
    // Each palette entry is three bytes, so index 2 copies bytes 6 to 8. The index is not checked
    // against the number of entries, and p.palette must not be null, so call this only for forms
    // with a palette.
    Bytes rgb;
    for (uint8_t i : indices) rgb.insert(rgb.end(), p.palette + 3 * i, p.palette + 3 * i + 3);
    return rgb;
}
// The flag starts true and stays false once one alpha byte is not 255; empty input leaves it true.
// The length must be a multiple of four, since every step reads a whole pixel.
Bytes rgbOfRgba(const Bytes& rgba, bool* opaque) {
    Bytes rgb;
    *opaque = true;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
        *opaque = *opaque && rgba[i + 3] == 255;
    }
    return rgb;
}

// The reference picture is worked out once per form, and every way of opening is held to it. One
// drawing is read whole several times in different forms, so even callbacks without seek must be
// able to deliver the rows again.
TEST(Open, EveryFormEveryWayDescribedAndDeliveredAlike) {
    for (const Expected& e : kForms) {
        const cdrtest::Dib dib = cdrtest::patternPicture(e.form, 37, 11);
        const Bytes drawing = cdrtest::cdrFile(dib);
        const Bytes want = moduleRgb(drawing);
        for (Way way : kAllWays) {
            SCOPED_TRACE(std::string(cdrtest::formName(e.form)) + " from " + wayName(way));
            Opened d(drawing, way);
            ASSERT_NE(d.get(), nullptr) << d.error().message;
            EXPECT_EQ(d.error().status, CDRP_OK);
            const cdrp_description& p = d.describe();
            EXPECT_EQ(p.width, 37);
            EXPECT_EQ(p.height, 11);
            // The size in inches is the pixel count over 96; the divisor is a double because 37 /
            // 96 in integers would be 0.
            EXPECT_DOUBLE_EQ(p.width_inches, 37 / 96.0);
            EXPECT_DOUBLE_EQ(p.height_inches, 11 / 96.0);
            EXPECT_EQ(p.stored_bits, e.storedBits);
            EXPECT_EQ(p.compression, e.compression);
            EXPECT_EQ(p.delivered_bits, e.deliveredBits);
            EXPECT_EQ(p.pixel_kind, e.pixelKind);
            EXPECT_EQ(p.palette_entries, e.paletteEntries);
            EXPECT_EQ(p.palette == nullptr, e.paletteEntries == 0);
            EXPECT_EQ(p.header_offset, 34);
            // The pixels follow the header and whatever the fixture puts between the two, counted
            // from the header's own offset.
            EXPECT_EQ(p.pixel_data_offset, 34 + static_cast<int32_t>(dib.headerSize + dib.between.size()));

            int status = -1;
            EXPECT_EQ(readWhole(d.get(), CDRP_FORM_RGB8, &status), want);
            EXPECT_EQ(status, CDRP_OK);
            bool opaque = false;
            EXPECT_EQ(rgbOfRgba(readWhole(d.get(), CDRP_FORM_RGBA8, &status), &opaque), want);
            EXPECT_TRUE(opaque);
            if (e.paletteEntries > 0) {
                EXPECT_EQ(rgbOfIndices(readWhole(d.get(), CDRP_FORM_INDEX8, &status), p), want);
                // Packed rows round up to whole bytes with no further padding: 37 pixels take 5
                // bytes at 1 bit, 19 at 4 bits and 37 at 8 bits.
                EXPECT_EQ(cdrp_row_bytes(d.get(), CDRP_FORM_PACKED), (37u * e.deliveredBits + 7) / 8);
            } else {
                // Without a palette there are no indices to give, so the row size is 0, and the
                // packed form is the same bytes as RGB8.
                EXPECT_EQ(cdrp_row_bytes(d.get(), CDRP_FORM_INDEX8), 0u);
                EXPECT_EQ(readWhole(d.get(), CDRP_FORM_PACKED, &status), want);
            }
        }
    }
}

TEST(Open, FromAPathAsFromMemory) {
    Bytes sample;
    ASSERT_TRUE(cdrtest::readFile(CDR_SAMPLE, &sample));
    cdrp_error error{};
    cdrp_drawing* d = cdrp_open_path(CDR_SAMPLE, nullptr, &error);
    ASSERT_NE(d, nullptr) << error.message;
    EXPECT_EQ(cdrp_describe(d)->width, 320);
    int status = -1;
    EXPECT_EQ(readWhole(d, CDRP_FORM_RGB8, &status), moduleRgb(sample));
    cdrp_close(d);

    EXPECT_EQ(cdrp_open_path("/nonexistent/x.cdr", nullptr, &error), nullptr);
    EXPECT_EQ(error.status, CDRP_READ_FAILED);
    EXPECT_STREQ(error.message, "No such file or directory");
    // A directory must fail with the same status as a missing file; its message is left unchecked.
    EXPECT_EQ(cdrp_open_path("/", nullptr, &error), nullptr);
    EXPECT_EQ(error.status, CDRP_READ_FAILED);
}

TEST(Open, PadMonoWidensOneBitPictures) {
    const Bytes drawing = cdrtest::cdrFile(cdrtest::patternPicture(Form::Pal1, 13, 5));
    const cdrp_options pad{1, 0};
    for (Way way : kAllWays) {
        SCOPED_TRACE(wayName(way));
        Opened d(drawing, way, &pad);
        ASSERT_NE(d.get(), nullptr);
        // Both sides grow, to the next multiples of eight: 13 becomes 16 and 5 becomes 8. The
        // reference below is made with padding too, so the added pixels are compared as well.
        EXPECT_EQ(d.describe().width, 16);
        EXPECT_EQ(d.describe().height, 8);
        int status = -1;
        EXPECT_EQ(readWhole(d.get(), CDRP_FORM_RGB8, &status), moduleRgb(drawing, true));
        EXPECT_EQ(status, CDRP_OK);
    }
}

// The shared corpus: what must decode equals its reference; the rest opens
// or not as the manifest says, and nothing crashes.
TEST(Open, SharedCorpusAsItsManifestSays) {
    if (cdrtest::corpusDir().empty()) GTEST_SKIP() << "the shared corpus is not there";
    int decoded = 0;
    for (const cdrtest::CorpusEntry& entry : cdrtest::corpusEntries()) {
        SCOPED_TRACE(entry.file);
        Bytes drawing;
        ASSERT_TRUE(cdrtest::readFile(cdrtest::corpusDir() + "/" + entry.file, &drawing));
        for (Way way : {Way::Memory, Way::CallbacksWithoutSeek}) {
            Opened d(drawing, way);
            if (entry.expect == "refused") {
                EXPECT_EQ(d.get(), nullptr);
                // One of the refusals at open: what the bytes are, or why the preview is not taken.
                const int refusals[] = {CDRP_TOO_SHORT,    CDRP_NOT_RIFF,       CDRP_OTHER_RIFF, CDRP_NO_PREVIEW,
                                        CDRP_HEADER_CUT_SHORT, CDRP_NOT_A_BITMAP, CDRP_FORM_NOT_TAKEN,
                                        CDRP_TOO_WIDE,     CDRP_DAMAGED};
                // The status must be one of the listed refusals, so a read failure or lack of
                // memory does not pass for a refusal.
                EXPECT_NE(std::find(std::begin(refusals), std::end(refusals), d.error().status), std::end(refusals))
                    << cdrp_status_id(d.error().status);
                EXPECT_GT(std::strlen(d.error().message), 10u);
                continue;
            }
            // These entries may open or not and may read with any status; the test only requires
            // getting through the attempt.
            if (entry.expect == "safe") {
                int status = -1;
                if (d.get() != nullptr) readWhole(d.get(), CDRP_FORM_RGBA8, &status);
                continue;
            }
            // Everything from here on must open. A failure ends the whole test, so later corpus
            // entries are not tried.
            ASSERT_NE(d.get(), nullptr) << d.error().message;
            int status = -1;
            cdrp_error error{};
            const Bytes rgb = readWhole(d.get(), CDRP_FORM_RGB8, &status, &error);
            if (entry.expect == "no-rows") {
                // The drawing opens but gives no rows. Ending early counts only when no row
                // arrived at all.
                EXPECT_TRUE(status == CDRP_TOP_DOWN || status == CDRP_NO_PIXELS ||
                            (status == CDRP_ENDED_EARLY && error.rows_arrived == 0))
                    << status << " " << error.message;
            } else if (entry.expect == "rows") {
                cdrtest::Ppm ref;
                ASSERT_TRUE(cdrtest::readPpm(cdrtest::corpusDir() + "/" + entry.reference, &ref));
                EXPECT_EQ(status, CDRP_OK) << error.message;
                EXPECT_EQ(rgb, ref.rgb);
                decoded += 1;
            }
        }
    }
    // Guards against a pass in which no picture was compared. The count goes up once per way, so
    // an entry that reads both ways adds two.
    EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace picturetest

// The picture whole, in bands, scaled, read again; wrong calls refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "cdrpicture_scaler.hpp"
#include "picture_fixtures.h"

namespace picturetest {
namespace {

using cdrtest::Form;

// Bands placed where band.top says make the whole picture, bottom band
// first; the last call gives the picture's outcome.
TEST(Bands, MakeTheWholePictureBottomBandFirst) {
    for (Form form : {Form::Rgb24, Form::Rle4, Form::Pal1}) {
        const Bytes drawing = cdrtest::cdrFile(cdrtest::patternPicture(form, 21, 17));
        Opened d(drawing, Way::CallbacksWithoutSeek);
        ASSERT_NE(d.get(), nullptr);
        int status = -1;
        const Bytes whole = readWhole(d.get(), CDRP_FORM_RGB8, &status);
        const size_t stride = 21 * 3 + 5;  // wider than a row
        for (int32_t rows : {1, 3, 7, 17, 1000}) {
            SCOPED_TRACE(std::string(cdrtest::formName(form)) + ", bands of " + std::to_string(rows));
            Bytes placed(whole.size(), 0xEE);
            Bytes band(stride * static_cast<size_t>(rows));
            cdrp_band b{};
            cdrp_error error{};
            int32_t expectTop = 17;
            int r = 0;
            while ((r = cdrp_read_band(d.get(), CDRP_FORM_RGB8, band.data(), stride, rows, &b, &error)) == 1) {
                EXPECT_EQ(b.top + b.rows, expectTop);
                expectTop = b.top;
                for (int32_t i = 0; i < b.rows; ++i) {
                    std::memcpy(placed.data() + 63 * static_cast<size_t>(b.top + i), band.data() + stride * i, 63);
                }
            }
            EXPECT_EQ(r, 0);
            EXPECT_EQ(error.status, CDRP_OK);
            EXPECT_EQ(expectTop, 0);
            EXPECT_EQ(placed, whole);
            // Once done, the bands start over only after a rewind.
            EXPECT_EQ(cdrp_read_band(d.get(), CDRP_FORM_RGB8, band.data(), stride, rows, &b, &error), 0);
            EXPECT_EQ(cdrp_rewind(d.get()), 0);
        }
    }
}

// Once the rows stop, the band they stop in says so: a caller that takes no
// partial picture learns it there, not after every blank band. Rows that end
// at a run-length end code are no failure, and say OK.
TEST(Bands, TellTheOutcomeWithTheBandTheRowsStopIn) {
    struct Case {
        Form form;
        int status;
    };
    for (const Case c : {Case{Form::Pal8, CDRP_ENDED_EARLY}, Case{Form::Rgb24, CDRP_ENDED_EARLY}}) {
        SCOPED_TRACE(cdrtest::formName(c.form));
        cdrtest::Dib dib = cdrtest::patternPicture(c.form, 13, 7);
        dib.height = 1000;  // only 7 rows are stored
        const Bytes drawing = cdrtest::cdrFile(dib, false);
        Opened d(drawing, Way::Memory);
        ASSERT_NE(d.get(), nullptr);
        const size_t stride = 13 * 4;
        Bytes band(stride * 4);
        cdrp_band b{};
        cdrp_error error{};
        int bands = 0;
        while (cdrp_read_band(d.get(), CDRP_FORM_RGBA8, band.data(), stride, 4, &b, &error) == 1) {
            ++bands;
            if (error.status != CDRP_OK) break;
        }
        EXPECT_EQ(bands, 2);  // rows 1 to 4, then 5 to 7 and the first blank one
        EXPECT_EQ(error.status, c.status);
        EXPECT_EQ(error.rows_arrived, 7);
        EXPECT_STREQ(error.message, "its preview ends early: 7 of 1000 rows arrived");
    }
    const Bytes ended = cdrtest::cdrFile(cdrtest::patternPicture(Form::Rle8, 13, 7));
    Opened d(ended, Way::Memory);
    ASSERT_NE(d.get(), nullptr);
    Bytes band(13 * 4 * 100);
    cdrp_band b{};
    cdrp_error error{};
    EXPECT_EQ(cdrp_read_band(d.get(), CDRP_FORM_RGBA8, band.data(), 13 * 4, 100, &b, &error), 1);
    EXPECT_EQ(error.status, CDRP_OK);
}

// Bands for a caller that takes no partial picture: whole bands up to the
// one the rows stop in, which is not given; the end says why, and says so
// again to every later call. An end code is the picture's own: its bands
// go on, blank, and the end says OK.
TEST(Bands, ForWholePicturesEndWithTheBandTheRowsStopIn) {
    struct Case {
        const char* what;
        Form form;
        int32_t stored, claimed;
        bool endCode;
        int status;
    };
    const Case cases[] = {
        {"cut uncompressed", Form::Pal8, 7, 1000, false, CDRP_ENDED_EARLY},
        {"cut at a band's end", Form::Rgb24, 8, 1000, false, CDRP_ENDED_EARLY},
        {"cut run-length", Form::Rle8, 9, 20, false, CDRP_ENDED_EARLY},
        {"end code after 6 of 20 rows", Form::Rle4, 6, 20, true, CDRP_OK},
        {"whole", Form::Rgb565, 13, 13, false, CDRP_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cdrtest::Dib dib = cdrtest::patternPicture(c.form, 11, c.stored);
        dib.height = c.claimed;
        const bool runLength = c.form == Form::Rle8 || c.form == Form::Rle4;
        if (runLength && !c.endCode) {
            // The last row ends with the picture's end code: an end of row instead.
            dib.pixels.back() = 0;
        }
        const Bytes drawing = cdrtest::cdrFile(dib, false);
        Opened d(drawing, Way::CallbacksWithoutSeek);
        ASSERT_NE(d.get(), nullptr);
        int status = -1;
        cdrp_error outcome{};
        const Bytes whole = readWhole(d.get(), CDRP_FORM_BGRA8, &status, &outcome);
        ASSERT_EQ(status, c.status);
        ASSERT_EQ(cdrp_rewind(d.get()), 0);
        const int64_t arrived = status == CDRP_OK ? c.claimed : outcome.rows_arrived;
        const int64_t wholeBands = status == CDRP_OK ? (c.claimed + 3) / 4 : arrived / 4;
        const size_t stride = 11 * 4;
        Bytes placed(whole.size(), 0xEE);
        cdrp_band b{};
        cdrp_error error{};
        int bands = 0;
        int32_t given = 0;
        int r = 0;
        for (;;) {
            const int32_t top = c.claimed - given - std::min(4, c.claimed - given);
            r = cdrp_next_band(d.get(), CDRP_FORM_BGRA8, placed.data() + static_cast<size_t>(top) * stride, stride, 4,
                               &b, &error);
            if (r != 1) break;
            EXPECT_EQ(b.top, top);
            given += b.rows;
            ++bands;
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(bands, wholeBands);
        EXPECT_EQ(error.status, c.status);
        EXPECT_EQ(error.rows_arrived, outcome.rows_arrived);
        EXPECT_EQ(outcome.rows_arrived, c.status == CDRP_OK && !c.endCode ? c.claimed : c.stored);
        // What was given is the picture's, row for row.
        const size_t givenBytes = static_cast<size_t>(given) * stride;
        EXPECT_TRUE(std::equal(placed.end() - static_cast<long>(givenBytes), placed.end(),
                               whole.end() - static_cast<long>(givenBytes)));
        if (c.status != CDRP_OK) {
            EXPECT_EQ(error.message, "its preview ends early: " + std::to_string(arrived) + " of " +
                                         std::to_string(c.claimed) + " rows arrived");
        }
        cdrp_error again{};
        EXPECT_EQ(cdrp_next_band(d.get(), CDRP_FORM_BGRA8, placed.data(), stride, 4, &b, &again), 0);
        EXPECT_EQ(again.status, c.status);
        // Verifying reads the rows to the same end, keeping none.
        cdrp_error verified{};
        EXPECT_EQ(cdrp_verify(d.get(), &verified), c.status);
        EXPECT_EQ(verified.rows_arrived, outcome.rows_arrived);
    }
}

// Windows' byte order and a packed row turned into every form: the same
// colours as RGB, blue and red swapped, alpha 255.
TEST(Forms, BgrFormsAndConvertedRowsGiveTheColoursOfRgb) {
    for (Form form : {Form::Pal1, Form::Pal4, Form::Pal8, Form::Rgb24, Form::Rgb565, Form::Rle8, Form::Rle4}) {
        SCOPED_TRACE(cdrtest::formName(form));
        const int32_t width = 13, height = 5;
        const Bytes drawing = cdrtest::cdrFile(cdrtest::patternPicture(form, width, height));
        Opened d(drawing, Way::Memory);
        ASSERT_NE(d.get(), nullptr);
        int status = -1;
        const Bytes rgb = readWhole(d.get(), CDRP_FORM_RGB8, &status);
        const Bytes bgr = readWhole(d.get(), CDRP_FORM_BGR8, &status);
        const Bytes bgra = readWhole(d.get(), CDRP_FORM_BGRA8, &status);
        const Bytes packed = readWhole(d.get(), CDRP_FORM_PACKED, &status);
        const size_t pixels = static_cast<size_t>(width) * height;
        ASSERT_EQ(bgr.size(), 3 * pixels);
        ASSERT_EQ(bgra.size(), 4 * pixels);
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t* c = rgb.data() + 3 * i;
            EXPECT_EQ((Bytes{bgr[3 * i], bgr[3 * i + 1], bgr[3 * i + 2]}), (Bytes{c[2], c[1], c[0]})) << i;
            EXPECT_EQ((Bytes{bgra[4 * i], bgra[4 * i + 1], bgra[4 * i + 2], bgra[4 * i + 3]}),
                      (Bytes{c[2], c[1], c[0], 255}))
                << i;
        }
        // Each packed row converted on its own gives the form's row.
        const size_t packedRow = cdrp_row_bytes(d.get(), CDRP_FORM_PACKED);
        for (const auto& [f, whole] : {std::pair{CDRP_FORM_RGB8, &rgb}, std::pair{CDRP_FORM_BGRA8, &bgra}}) {
            const size_t rowBytes = cdrp_row_bytes(d.get(), f);
            Bytes row(rowBytes);
            for (int32_t y = 0; y < height; ++y) {
                ASSERT_EQ(cdrp_convert_row(d.get(), packed.data() + packedRow * y, f, row.data()), CDRP_OK);
                EXPECT_TRUE(std::equal(row.begin(), row.end(), whole->begin() + static_cast<long>(rowBytes * y)));
            }
        }
        Bytes out(64);
        EXPECT_EQ(cdrp_convert_row(d.get(), packed.data(), 9, out.data()), CDRP_BAD_ARGUMENT);
        EXPECT_EQ(cdrp_convert_row(nullptr, packed.data(), CDRP_FORM_RGB8, out.data()), CDRP_BAD_ARGUMENT);
        // Scaled pictures come in the swapped orders too.
        Bytes scaledRgb(3 * 6 * 2), scaledBgra(4 * 6 * 2);
        cdrp_error error{};
        ASSERT_EQ(cdrp_read_scaled(d.get(), CDRP_FORM_RGB8, 6, 2, scaledRgb.data(), 18, &error), CDRP_OK);
        ASSERT_EQ(cdrp_read_scaled(d.get(), CDRP_FORM_BGRA8, 6, 2, scaledBgra.data(), 24, &error), CDRP_OK);
        for (size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(scaledBgra[4 * i], scaledRgb[3 * i + 2]);
            EXPECT_EQ(scaledBgra[4 * i + 2], scaledRgb[3 * i]);
            EXPECT_EQ(scaledBgra[4 * i + 3], 255);
        }
    }
}

// The bytes stored rows need, from the header alone: with every one of them
// the picture is whole, with one fewer its last row ends early. Run-length
// rows give the most they can take.
TEST(Forms, StoredRowsNeedTheBytesTheHeaderGives) {
    for (Form form : {Form::Pal1, Form::Pal4, Form::Pal8, Form::Rgb24, Form::Rgb565}) {
        SCOPED_TRACE(cdrtest::formName(form));
        const Bytes drawing = cdrtest::cdrFile(cdrtest::patternPicture(form, 13, 5), false);
        Opened d(drawing, Way::Memory);
        int exact = 0;
        const int64_t needed = cdrp_bytes_for_rows(d.get(), &exact);
        EXPECT_EQ(exact, 1);
        ASSERT_LE(needed, static_cast<int64_t>(drawing.size()));
        for (const int64_t size : {needed, needed - 1}) {
            const Bytes cut(drawing.begin(), drawing.begin() + size);
            Opened c(cut, Way::Memory);
            ASSERT_NE(c.get(), nullptr);
            cdrp_error error{};
            EXPECT_EQ(cdrp_verify(c.get(), &error), size == needed ? CDRP_OK : CDRP_ENDED_EARLY) << size;
        }
    }
    for (Form form : {Form::Rle8, Form::Rle4}) {
        const Bytes drawing = cdrtest::cdrFile(cdrtest::patternPicture(form, 13, 5), false);
        Opened d(drawing, Way::Memory);
        int exact = 1;
        EXPECT_GE(cdrp_bytes_for_rows(d.get(), &exact), static_cast<int64_t>(drawing.size()));
        EXPECT_EQ(exact, 0);
    }
    EXPECT_EQ(cdrp_bytes_for_rows(nullptr, nullptr), 0);
}

// A source whose read fails inside the rows failed: that is said, not an
// early end.
TEST(Delivery, AReadThatFailsInsideTheRowsIsAReadFailure) {
    const Bytes drawing = cdrtest::cdrFile(cdrtest::patternPicture(Form::Rgb24, 300, 200));
    struct Failing {
        const Bytes* bytes;
        size_t at = 0;
        size_t failAt;
        static int64_t read(void* user, void* dest, size_t count) {
            auto* f = static_cast<Failing*>(user);
            if (f->at >= f->failAt) return -1;
            const size_t n = std::min({count, f->bytes->size() - f->at, f->failAt - f->at});
            std::memcpy(dest, f->bytes->data() + f->at, n);
            f->at += n;
            return static_cast<int64_t>(n);
        }
        static int seek(void* user, int64_t position) {
            static_cast<Failing*>(user)->at = static_cast<size_t>(position);
            return 0;
        }
    };
    for (const bool seeks : {true, false}) {
        Failing failing{&drawing, 0, drawing.size() / 2};
        const cdrp_callbacks callbacks{&failing, Failing::read, seeks ? Failing::seek : nullptr};
        cdrp_error error{};
        cdrp_drawing* d = cdrp_open_callbacks(&callbacks, nullptr, &error);
        ASSERT_NE(d, nullptr) << error.message;
        Bytes out(300 * 200 * 3);
        EXPECT_EQ(cdrp_read_picture(d, CDRP_FORM_RGB8, out.data(), 900, &error), CDRP_READ_FAILED) << error.message;
        EXPECT_GT(error.rows_arrived, 0);
        EXPECT_LT(error.rows_arrived, 200);
        cdrp_close(d);
    }
}

TEST(Delivery, ReadingAgainGivesTheSamePicture) {
    const Bytes drawing = cdrtest::cdrFile(cdrtest::patternPicture(Form::Rle8, 30, 20));
    Opened d(drawing, Way::Callbacks);
    int status = -1;
    const Bytes first = readWhole(d.get(), CDRP_FORM_RGB8, &status);
    EXPECT_EQ(readWhole(d.get(), CDRP_FORM_INDEX8, &status).size(), 600u);
    EXPECT_EQ(readWhole(d.get(), CDRP_FORM_RGB8, &status), first);
    EXPECT_EQ(first, moduleRgb(drawing));
}

// A pipe's bytes past the kept start are gone once read: reading the
// picture again says so rather than giving blank rows as an early end.
TEST(Delivery, APipeReadsItsPictureOnce) {
    const Bytes drawing = cdrtest::cdrFile(cdrtest::patternPicture(Form::Rgb24, 200, 150));  // 90,000 pixel bytes
    Opened d(drawing, Way::CallbacksWithoutSeek);
    ASSERT_NE(d.get(), nullptr);
    int status = -1;
    EXPECT_EQ(readWhole(d.get(), CDRP_FORM_RGB8, &status), moduleRgb(drawing));
    EXPECT_EQ(status, CDRP_OK);
    cdrp_error error{};
    readWhole(d.get(), CDRP_FORM_RGB8, &status, &error);
    EXPECT_EQ(status, CDRP_READ_FAILED) << error.message;

    // One that fits the kept start reads again.
    const Bytes small = cdrtest::cdrFile(cdrtest::patternPicture(Form::Rgb24, 50, 40));
    Opened again(small, Way::CallbacksWithoutSeek);
    readWhole(again.get(), CDRP_FORM_RGB8, &status);
    EXPECT_EQ(readWhole(again.get(), CDRP_FORM_RGB8, &status), moduleRgb(small));
    EXPECT_EQ(status, CDRP_OK);
}

// Area averaging: flat areas stay flat, each output pixel is the mean of
// the block it covers.
TEST(Scaled, AveragesTheAreasItCovers) {
    // 4 x 2 pixels of 24-bit colour, scaled to 2 x 1: each output pixel the
    // mean of a 2 x 2 block.
    cdrtest::Dib dib;
    dib.width = 4;
    dib.height = 2;
    dib.bitCount = 24;
    // Stored bottom row first, blue, green, red, rows padded to 12 bytes.
    dib.pixels = {0, 0, 100, 0, 0, 200, 10, 10, 10, 30, 30, 30,
                  0, 0, 100, 0, 0, 200, 50, 50, 50, 70, 70, 70};
    const Bytes drawing = cdrtest::cdrFile(dib);
    Opened d(drawing, Way::Memory);
    ASSERT_NE(d.get(), nullptr);
    int32_t w = 0, h = 0;
    cdrp_fit_within(4, 2, 2, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    Bytes out(8);
    cdrp_error error{};
    EXPECT_EQ(cdrp_read_scaled(d.get(), CDRP_FORM_RGBA8, 2, 1, out.data(), 8, &error), CDRP_OK) << error.message;
    EXPECT_EQ(out, (Bytes{150, 0, 0, 255, 40, 40, 40, 255}));

    cdrp_fit_within(300, 100, 500, &w, &h);  // never enlarged
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 100);
    cdrp_fit_within(1000, 10, 100, &w, &h);  // at least a pixel a side
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 1);
}

// A header may claim far more rows than arrive: the scaled picture is the
// one the whole picture, blank rows and all, scales to.
TEST(Scaled, RowsThatNeverArriveScaleAsBlankRows) {
    for (int32_t claimed : {5, 9, 40, 1001}) {
        cdrtest::Dib dib = cdrtest::patternPicture(Form::Pal8, 13, 7);
        dib.height = claimed;  // only 7 rows are stored
        const Bytes drawing = cdrtest::cdrFile(dib, false);
        Opened d(drawing, Way::Memory);
        ASSERT_NE(d.get(), nullptr);
        int status = -1;
        const Bytes whole = readWhole(d.get(), CDRP_FORM_RGB8, &status);
        for (int32_t side : {1, 3, 6, 13}) {
            SCOPED_TRACE(std::to_string(claimed) + " rows claimed, longer side " + std::to_string(side));
            int32_t w = 0, h = 0;
            cdrp_fit_within(13, claimed, side, &w, &h);
            // The reference: the whole picture's rows, bottom first, through the scaler.
            Bytes want(3 * static_cast<size_t>(w) * static_cast<size_t>(h));
            cdrpicture::AreaScaler scaler({13, claimed}, {w, h});
            int32_t out = 0;
            for (int32_t y = claimed - 1; y >= 0; --y) {
                scaler.push(whole.data() + 39 * static_cast<size_t>(y), [&](const uint8_t* row) {
                    std::memcpy(want.data() + 3 * static_cast<size_t>(w) * static_cast<size_t>(h - 1 - out++), row,
                                3 * static_cast<size_t>(w));
                    return true;
                });
            }
            Bytes got(want.size());
            cdrp_error error{};
            const int scaled = cdrp_read_scaled(d.get(), CDRP_FORM_RGB8, w, h, got.data(), 3 * static_cast<size_t>(w), &error);
            EXPECT_EQ(scaled, claimed > 7 ? CDRP_ENDED_EARLY : CDRP_OK);
            EXPECT_EQ(got, want);
        }
    }
}

// The bytes the rows need are those of the stored rows, also when a 1-bit
// picture is widened: a file that holds them reads whole, one byte fewer
// ends early.
TEST(Delivery, BytesForRowsAreTheStoredRowsOnes) {
    for (const int32_t width : {7, 9, 33}) {
        for (const int32_t height : {1, 3, 5}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            const cdrtest::Dib dib = cdrtest::patternPicture(Form::Pal1, width, height);
            const Bytes whole = cdrtest::cdrFile(dib, false);
            const int64_t rowBytes = (width + 31) / 32 * 4;
            for (const int padMono : {0, 1}) {
                SCOPED_TRACE(padMono ? "widened" : "as stored");
                const cdrp_options options{padMono, 0};
                Opened d(whole, Way::Memory, &options);
                ASSERT_NE(d.get(), nullptr) << d.error().message;
                int exact = 0;
                const int64_t need = cdrp_bytes_for_rows(d.get(), &exact);
                EXPECT_EQ(exact, 1);
                EXPECT_EQ(need, d.describe().pixel_data_offset + rowBytes * (height - 1) + (width + 7) / 8);
                ASSERT_LE(need, static_cast<int64_t>(whole.size()));
                for (const int64_t size : {need, need - 1}) {
                    const Bytes held(whole.begin(), whole.begin() + size);
                    Opened cut(held, Way::Memory, &options);
                    ASSERT_NE(cut.get(), nullptr) << cut.error().message;
                    int status = -1;
                    readWhole(cut.get(), CDRP_FORM_RGB8, &status);
                    EXPECT_EQ(status, size == need ? CDRP_OK : CDRP_ENDED_EARLY) << "holding " << size << " bytes";
                }
            }
        }
    }
}

TEST(Delivery, WrongCallsAreRefused) {
    const Bytes rgb = cdrtest::cdrFile(cdrtest::patternPicture(Form::Rgb24, 8, 4));
    Opened d(rgb, Way::Memory);
    Bytes out(1000);
    cdrp_error error{};
    struct Case {
        const char* what;
        int status;
    };
    const Case cases[] = {
        {"no drawing", cdrp_read_picture(nullptr, CDRP_FORM_RGB8, out.data(), 24, &error)},
        {"unknown form", cdrp_read_picture(d.get(), 9, out.data(), 24, &error)},
        {"indices of an RGB picture", cdrp_read_picture(d.get(), CDRP_FORM_INDEX8, out.data(), 8, &error)},
        {"stride shorter than a row", cdrp_read_picture(d.get(), CDRP_FORM_RGB8, out.data(), 23, &error)},
        {"no destination", cdrp_read_picture(d.get(), CDRP_FORM_RGB8, nullptr, 24, &error)},
        {"scaled larger", cdrp_read_scaled(d.get(), CDRP_FORM_RGB8, 9, 4, out.data(), 27, &error)},
        {"scaled to indices", cdrp_read_scaled(d.get(), CDRP_FORM_INDEX8, 4, 2, out.data(), 27, &error)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status, CDRP_BAD_ARGUMENT) << c.what;
    EXPECT_EQ(cdrp_open_memory(nullptr, 10, nullptr, &error), nullptr);
    EXPECT_EQ(error.status, CDRP_BAD_ARGUMENT);
    EXPECT_EQ(cdrp_open_callbacks(nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error.status, CDRP_BAD_ARGUMENT);
    // The drawing still works after them.
    int status = -1;
    EXPECT_EQ(readWhole(d.get(), CDRP_FORM_RGB8, &status), moduleRgb(rgb));
}

}  // namespace
}  // namespace picturetest

// Work follows the bytes that arrive: once a preview's rows stop, the rest
// is settled without asking the source for more, however many rows the
// header claims; and the same bytes give the same outcome from every form
// of source.
#include <gtest/gtest.h>

#include "cdrpicture.hpp"
#include "cdrpicture_scaler.hpp"
#include "picture_fixtures.h"

namespace picturetest {
namespace {

using cdrtest::Form;

constexpr int32_t kMostRows = 2147483647;

// The pattern's first stored rows of form, under a header that claims
// width x claimed.
Bytes claimingRows(Form form, int32_t width, int32_t stored, int32_t claimed) {
    cdrtest::Dib dib = cdrtest::patternPicture(form, width, stored);
    dib.height = claimed;
    return cdrtest::cdrFile(dib, false);
}

const cdrp_options kNoLimit{0, -1};

// Each delivery of a picture that stores 3 rows asks the source as often
// whether its header claims 4 rows or 2^31 - 1: the blank rest costs no
// reads. The picture itself is the stored rows and palette entry 0 above.
TEST(BoundedWork, RowsThatStopCostNoMoreReadsWhateverTheClaim) {
    struct Delivery {
        const char* what;
        int32_t claimed;  // the taller claim this delivery is tried at
        std::function<int(cdrp_drawing*, cdrp_error*)> read;
    };
    Bytes out;
    const std::vector<Delivery> deliveries = {
        {"whole", 1 << 22,
         [&](cdrp_drawing* d, cdrp_error* e) {
             out.assign(static_cast<size_t>(cdrp_describe(d)->height) * 5, 0xEE);
             return cdrp_read_picture(d, CDRP_FORM_INDEX8, out.data(), 5, e);
         }},
        {"bands", kMostRows,
         [&](cdrp_drawing* d, cdrp_error* e) {
             out.assign(size_t{1} << 22, 0xEE);
             cdrp_band band{};
             int r = 0;
             while ((r = cdrp_read_band(d, CDRP_FORM_INDEX8, out.data(), 1, 1 << 22, &band, e)) == 1) {
             }
             return r == 0 ? e->status : -1;
         }},
        {"scaled", kMostRows,
         [&](cdrp_drawing* d, cdrp_error* e) {
             const int32_t h = std::min(cdrp_describe(d)->height, 256);
             out.assign(3 * static_cast<size_t>(h), 0xEE);
             return cdrp_read_scaled(d, CDRP_FORM_RGB8, 1, h, out.data(), 3, e);
         }},
    };
    for (const Delivery& delivery : deliveries) {
        int64_t calls[2] = {};
        for (int i = 0; i < 2; ++i) {
            const int32_t claimed = i == 0 ? 4 : delivery.claimed;
            SCOPED_TRACE(std::string(delivery.what) + ", " + std::to_string(claimed) + " rows claimed");
            const Bytes drawing = claimingRows(Form::Pal8, 1, 3, claimed);
            CountedReads counted{Reader{&drawing}};
            const cdrp_callbacks callbacks{&counted, CountedReads::read, CountedReads::seek};
            cdrp_error error{};
            cdrp_drawing* d = cdrp_open_callbacks(&callbacks, &kNoLimit, &error);
            ASSERT_NE(d, nullptr) << error.message;
            const int64_t atOpen = counted.calls;
            EXPECT_EQ(delivery.read(d, &error), CDRP_ENDED_EARLY);
            EXPECT_EQ(error.message, "its preview ends early: 3 of " + std::to_string(claimed) + " rows arrived");
            EXPECT_EQ(error.rows_arrived, 3);
            calls[i] = counted.calls - atOpen;
            if (std::string(delivery.what) == "whole") {
                // The bottom rows are the stored ones, the rest index 0,
                // filled at once.
                Opened three(claimingRows(Form::Pal8, 1, 3, 3), Way::Memory);
                int status = -1;
                const Bytes stored = readWhole(three.get(), CDRP_FORM_INDEX8, &status);
                ASSERT_EQ(stored.size(), 3u);
                const auto rows = static_cast<size_t>(claimed);
                for (size_t y = 0; y < rows; ++y) {
                    ASSERT_EQ(out[5 * y], y + 3 < rows ? 0 : stored[y + 3 - rows]) << y;
                    ASSERT_EQ(out[5 * y + 1], 0xEE) << "the stride's padding is left alone, row " << y;
                }
            } else if (std::string(delivery.what) == "scaled" && claimed == kMostRows) {
                // Every output row the colour of palette entry 0: three
                // rows in millions weigh nothing.
                const uint8_t* entry0 = cdrp_describe(d)->palette;
                for (size_t k = 0; k < out.size() / 3; ++k) {
                    ASSERT_EQ(Bytes(out.begin() + 3 * k, out.begin() + 3 * k + 3), Bytes(entry0, entry0 + 3)) << k;
                }
            }
            cdrp_close(d);
        }
        EXPECT_EQ(calls[1], calls[0]) << delivery.what;
    }
}

// The rows a scaled read settles at once are those pushing blank rows one
// by one would give, for colours, palette indices through the palette and
// sums of either width, with palette entry 0 not black. (A run-length
// preview's end code ends its rows without a failure.)
TEST(BoundedWork, SettledScaledRowsAreThoseOfBlankRowsPushedOneByOne) {
    for (Form form : {Form::Pal8, Form::Pal4, Form::Rgb24, Form::Rle8}) {
        for (int32_t claimed : {7, 9, 40, 1001, 9000, 700001}) {
            const Bytes drawing = claimingRows(form, 13, 7, claimed);
            Opened d(drawing, Way::Memory);
            ASSERT_NE(d.get(), nullptr);
            int status = -1;
            const Bytes whole = readWhole(d.get(), CDRP_FORM_RGB8, &status);
            ASSERT_EQ(status, claimed > 7 && form != Form::Rle8 ? CDRP_ENDED_EARLY : CDRP_OK);
            for (int32_t side : {1, 5, 13}) {
                SCOPED_TRACE(std::string(cdrtest::formName(form)) + ", " + std::to_string(claimed) +
                             " rows claimed, longer side " + std::to_string(side));
                int32_t w = 0, h = 0;
                cdrp_fit_within(13, claimed, side, &w, &h);
                const size_t rowBytes = 3 * static_cast<size_t>(w);
                Bytes want(rowBytes * static_cast<size_t>(h));
                cdrpicture::AreaScaler scaler({13, claimed}, {w, h});
                int32_t emitted = 0;
                for (int32_t y = claimed - 1; y >= 0; --y) {
                    scaler.push(whole.data() + 39 * static_cast<size_t>(y), [&](const uint8_t* row) {
                        std::memcpy(want.data() + rowBytes * static_cast<size_t>(h - 1 - emitted++), row, rowBytes);
                        return true;
                    });
                }
                for (cdrp_form f : {CDRP_FORM_RGB8, CDRP_FORM_RGBA8}) {
                    const size_t channels = f == CDRP_FORM_RGB8 ? 3 : 4;
                    const size_t stride = channels * static_cast<size_t>(w) + 2;
                    Bytes got(stride * static_cast<size_t>(h), 0xEE);
                    cdrp_error error{};
                    EXPECT_EQ(cdrp_read_scaled(d.get(), f, w, h, got.data(), stride, &error), status) << error.message;
                    for (size_t y = 0; y < static_cast<size_t>(h); ++y) {
                        for (size_t x = 0; x < static_cast<size_t>(w); ++x) {
                            const uint8_t* g = got.data() + y * stride + channels * x;
                            ASSERT_EQ(Bytes(g, g + 3), Bytes(want.begin() + rowBytes * y + 3 * x,
                                                             want.begin() + rowBytes * y + 3 * x + 3))
                                << channels << " channels, " << x << ", " << y;
                            if (channels == 4) {
                                ASSERT_EQ(g[3], 255);
                            }
                        }
                        ASSERT_EQ(got[y * stride + stride - 1], 0xEE) << "padding written at row " << y;
                    }
                }
            }
        }
    }
}

// The pull-style reader: rows bottom first, the same as readScaled's; once
// the drawing's rows stop, the rest are alike and come without reads.
TEST(ScaledRows, GivesTheScaledRowsBottomFirstAndSettlesTheRest) {
    const Bytes drawing = claimingRows(Form::Pal8, 20, 6, kMostRows);
    cdrpicture::Options options;
    options.maxPixels = -1;
    cdrpicture::Error error;
    auto d = cdrpicture::Drawing::openMemory(drawing.data(), drawing.size(), options, &error);
    ASSERT_TRUE(d) << error.message;
    const cdrpicture::Size size{5, 100};
    Bytes viaRead(3 * 5 * 100);
    EXPECT_EQ(d->readScaled(CDRP_FORM_RGB8, 5, 100, viaRead.data(), 15).status, CDRP_ENDED_EARLY);

    cdrpicture::ScaledRows rows(*d, size);
    ASSERT_FALSE(rows.status().failed()) << rows.status().message;
    Bytes row(15);
    int32_t given = 0;
    bool alike = false;
    while (rows.next(row.data())) {
        given += 1;
        EXPECT_EQ(rows.rowsGiven(), given);
        EXPECT_EQ(row, Bytes(viaRead.begin() + 15 * (100 - given), viaRead.begin() + 15 * (101 - given))) << given;
        alike = alike || rows.restAlike();
        if (alike) {
            EXPECT_TRUE(rows.restAlike()) << "alike stays alike";
        }
    }
    EXPECT_EQ(given, 100);
    EXPECT_TRUE(alike);
    EXPECT_FALSE(rows.next(row.data()));
    EXPECT_EQ(rows.outcome().status, CDRP_ENDED_EARLY);
    EXPECT_EQ(rows.outcome().rowsArrived, 6);

    // A picture whose rows all arrive: OK at the end, and never alike.
    const Bytes full = cdrtest::cdrFile(cdrtest::patternPicture(Form::Rgb24, 9, 9));
    auto f = cdrpicture::Drawing::openMemory(full.data(), full.size(), {}, &error);
    ASSERT_TRUE(f);
    cdrpicture::ScaledRows fullRows(*f, {3, 3});
    int32_t n = 0;
    while (fullRows.next(row.data())) {
        n += 1;
        EXPECT_FALSE(fullRows.restAlike() && n < 3);
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(fullRows.outcome().status, CDRP_OK);
    EXPECT_EQ(fullRows.outcome().message, "");
}

TEST(ScaledRows, SaysWhyNotBeforeGivingARow) {
    const Bytes drawing = claimingRows(Form::Pal8, 20, 6, 9000);
    cdrpicture::Error error;
    cdrpicture::Options small;
    small.maxPixels = 1000;
    auto big = cdrpicture::Drawing::openMemory(drawing.data(), drawing.size(), small, &error);
    ASSERT_TRUE(big) << error.message;
    auto d = cdrpicture::Drawing::openMemory(drawing.data(), drawing.size(), {}, &error);
    ASSERT_TRUE(d) << error.message;
    struct Case {
        const char* what;
        cdrpicture::Drawing* drawing;
        cdrpicture::Size size;
        int status;
    };
    const Case cases[] = {
        {"over the limit", big.get(), {5, 10}, CDRP_TOO_LARGE},
        {"wider than the picture", d.get(), {21, 10}, CDRP_BAD_ARGUMENT},
        {"taller than the picture", d.get(), {5, 9001}, CDRP_BAD_ARGUMENT},
        {"no height", d.get(), {5, 0}, CDRP_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cdrpicture::ScaledRows rows(*c.drawing, c.size);
        EXPECT_EQ(rows.status().status, c.status);
        EXPECT_EQ(rows.outcome().status, c.status);
        Bytes row(3 * 21);
        EXPECT_FALSE(rows.next(row.data()));
        EXPECT_EQ(rows.rowsGiven(), 0);
    }
}

// A 5-6-5 preview cut right after its header, an 82-byte drawing whose
// pixels would start at byte 174, and others cut short: the same status,
// message, count and pixels from memory, a path, callbacks with a seek
// that goes anywhere or refuses past the end, and callbacks without seek.
TEST(Sources, CutDrawingsGiveOneOutcomeThroughEveryForm) {
    cdrtest::Dib farPixels = cdrtest::patternPicture(Form::Rgb24, 127, 64);
    farPixels.coloursUsed = 25;
    farPixels.between.assign(100, 0);  // the pixels begin at 34 + 40 + 100 = 174
    const Bytes farCut = [&] {
        Bytes b = cdrtest::cdrFile(farPixels, false);
        b.resize(82);
        return b;
    }();
    // Cut pixelBytes into the pixel data (before it, when negative).
    const auto cut = [](Form form, int32_t w, int32_t h, int64_t pixelBytes) {
        const cdrtest::Dib dib = cdrtest::patternPicture(form, w, h);
        Bytes b = cdrtest::cdrFile(dib, false);
        b.resize(static_cast<size_t>(34 + dib.headerSize + static_cast<int64_t>(dib.between.size()) + pixelBytes));
        return b;
    };
    const DrawingCase cases[] = {
        {"5-6-5 cut after its header", cut(Form::Rgb565, 30, 64, 0), CDRP_ENDED_EARLY,
         "its preview ends early: 0 of 64 rows arrived"},
        {"82 bytes, pixels at 174", farCut, CDRP_ENDED_EARLY, "its preview ends early: 0 of 64 rows arrived"},
        {"5-6-5 cut in its fourth row", cut(Form::Rgb565, 30, 64, 3 * 60 + 17), CDRP_ENDED_EARLY,
         "its preview ends early: 3 of 64 rows arrived"},
        {"24 bits cut after its header", cut(Form::Rgb24, 127, 64, 0), CDRP_ENDED_EARLY,
         "its preview ends early: 0 of 64 rows arrived"},
        {"RLE8 cut after its palette", cut(Form::Rle8, 40, 30, 0), CDRP_ENDED_EARLY,
         "its preview ends early: 0 of 30 rows arrived"},
        {"RLE4 cut in its codes", cut(Form::Rle4, 40, 30, 50), CDRP_ENDED_EARLY, ""},
        {"8 bits cut after its palette", cut(Form::Pal8, 40, 30, 0), CDRP_ENDED_EARLY,
         "its preview ends early: 0 of 30 rows arrived"},
        {"8 bits cut in its palette", cut(Form::Pal8, 40, 30, -500), CDRP_DAMAGED,
         "the drawing is cut short inside its preview's palette, or its preview's header is damaged"},
        {"4 bits cut in its header", cut(Form::Pal4, 40, 30, -64 - 20), CDRP_HEADER_CUT_SHORT,
         "the drawing is cut short inside its preview's header"},
    };
    for (const DrawingCase& c : cases) {
        Bytes firstPixels;
        cdrp_error first{};
        bool haveFirst = false;
        for (Way way : kAllWays) {
            SCOPED_TRACE(std::string(c.what) + " from " + wayName(way));
            Opened d(c.drawing, way);
            cdrp_error error = d.error();
            Bytes pixels;
            if (d.get() != nullptr) {
                int status = -1;
                pixels = readWhole(d.get(), CDRP_FORM_RGB8, &status, &error);
                EXPECT_EQ(status, error.status);
            }
            if (!c.message.empty()) {
                EXPECT_EQ(error.status, c.status);
                EXPECT_EQ(error.message, c.message);
            }
            if (!haveFirst) {
                first = error;
                firstPixels = pixels;
                haveFirst = true;
                continue;
            }
            EXPECT_EQ(error.status, first.status);
            EXPECT_STREQ(error.message, first.message);
            EXPECT_EQ(error.rows_arrived, first.rows_arrived);
            EXPECT_EQ(pixels, firstPixels);
        }
    }
}

}  // namespace
}  // namespace picturetest

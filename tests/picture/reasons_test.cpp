// Why a drawing gives no picture, or only part of one, in the words the
// tool prints; and the run-length walk that tells the ways rows stop.
#include <gtest/gtest.h>

#include <cstring>

#include "cdrpicture.hpp"
#include "picture_fixtures.h"
#include "run_length_walk.h"

namespace picturetest {
namespace {

using cdrtest::Form;

// Starts from an 8 x 4 drawing at 24 bits and overwrites three header fields. The stored rows stay
// those of the 24-bit pattern, so a refusal has to come from the header alone, before the pixels
// matter.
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

// Takes the bytes by value, so the drawing it was cut from stays whole for the next case. A size
// above the current one would append zero bytes instead of cutting.
Bytes cutTo(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// A RIFF file of the form type type, size bytes long in all.
Bytes riffOf(const char* type, size_t size) {
    // The filler after the first 12 bytes is no chunk name, so the answer can rest only on the
    // start of the file. Size must be at least 12, or the copies below would write past the end.
    Bytes bytes(size, 'x');
    // The length field says 64 whatever size is: a WAVE file of 44 bytes and one of 60 carry the
    // same claim. The outcomes expected of these files therefore do not depend on that field being
    // true.
    std::memcpy(bytes.data(), "RIFF\x40\0\0\0", 8);
    std::memcpy(bytes.data() + 8, type, 4);
    return bytes;
}

// Decided in order on as few bytes as tell: nothing; not RIFF; RIFF of
// another kind; a drawing without a preview; then the preview's header.
TEST(Reasons, RefusedDrawingsSayWhy) {
    // The offsets used below follow from this layout: the form type is at byte 8, the preview
    // chunk's name at byte 22, the preview's bitmap header at byte 34 and, after a 40-byte header,
    // the palette at byte 74.
    const Bytes pal8 = cdrtest::cdrFile(cdrtest::patternPicture(Form::Pal8, 8, 4), false);
    Bytes v5 = pal8;
    // The header begins with its own size as a little-endian number. Both 40 and 124 fit in its
    // lowest byte, so changing this one byte is enough to claim a 124-byte header.
    v5[34] = 124;
    Bytes noPreview = pal8;
    std::memcpy(&noPreview[22], "LIST", 4);
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    struct Case {
        const char* what;
        Bytes drawing;
        int status;
        const char* message;
    };
    // The lengths sit on the borders between reasons. "RIF" is too short to judge, while the 4
    // bytes "RIFX" already rule RIFF out. At 25 bytes the chunk name at bytes 22 to 25 is
    // incomplete, so the file is too short; at 26 it can be seen to be missing. For width, 7000
    // pixels at 3 bytes make 21,000 bytes, over the 20,480 allowed, and 40,961 pixels at 4 bits
    // need half a byte more than 20,480.
    const Case cases[] = {
        {"empty", {}, CDRP_TOO_SHORT, "the file is empty"},
        {"3 bytes of RIFF", {'R', 'I', 'F'}, CDRP_TOO_SHORT, "the file is too short to be a CDR drawing (3 bytes)"},
        {"5 bytes", {'R', 'I', 'F', 'F', 0}, CDRP_TOO_SHORT, "the file is too short to be a CDR drawing (5 bytes)"},
        {"text", Bytes(300, 'a'), CDRP_NOT_RIFF, "not a CDR drawing: it is not a RIFF file"},
        {"PNG header", png, CDRP_NOT_RIFF, "not a CDR drawing: it is not a RIFF file"},
        {"4 bytes not RIFF", {'R', 'I', 'F', 'X'}, CDRP_NOT_RIFF, "not a CDR drawing: it is not a RIFF file"},
        {"WAVE", riffOf("WAVE", 44), CDRP_OTHER_RIFF, "not a CDR drawing but a RIFF file of another kind (WAVE)"},
        {"AVI", riffOf("AVI ", 300), CDRP_OTHER_RIFF, "not a CDR drawing but a RIFF file of another kind (AVI)"},
        {"form type of odd bytes", riffOf("\x01V \xff", 12), CDRP_OTHER_RIFF,
         "not a CDR drawing but a RIFF file of another kind (\\x01V \\xff)"},
        {"RIFF CDR, 11 bytes", cutTo(pal8, 11), CDRP_TOO_SHORT, "the file is too short to be a CDR drawing (11 bytes)"},
        {"RIFF CDR, 25 bytes", cutTo(pal8, 25), CDRP_TOO_SHORT, "the file is too short to be a CDR drawing (25 bytes)"},
        {"RIFF CDR without DISP", noPreview, CDRP_NO_PREVIEW,
         "the drawing has no preview: was it saved without one? (no preview chunk at byte 22)"},
        {"RIFF CDR without DISP, 26 bytes", cutTo(noPreview, 26), CDRP_NO_PREVIEW,
         "the drawing has no preview: was it saved without one? (no preview chunk at byte 22)"},
        {"DISP, 30 bytes", cutTo(pal8, 30), CDRP_HEADER_CUT_SHORT, "the drawing is cut short before its preview's header"},
        {"start only", cutTo(pal8, 34), CDRP_HEADER_CUT_SHORT, "the drawing is cut short before its preview's header"},
        {"inside the header", cutTo(pal8, 34 + 30), CDRP_HEADER_CUT_SHORT,
         "the drawing is cut short inside its preview's header"},
        {"124-byte header", v5, CDRP_NOT_A_BITMAP,
         "its preview is stored in a form this reader does not take (a 124-byte header; it takes 12-, 40- and "
         "108-byte headers)"},
        {"32 bits", withForm(32, 0), CDRP_FORM_NOT_TAKEN,
         "its preview is stored in a form this reader does not take (32 bits per pixel, no compression)"},
        {"JPEG", withForm(24, 4), CDRP_FORM_NOT_TAKEN,
         "its preview is stored in a form this reader does not take (24 bits per pixel, JPEG)"},
        {"PNG", withForm(24, 5), CDRP_FORM_NOT_TAKEN,
         "its preview is stored in a form this reader does not take (24 bits per pixel, PNG)"},
        {"8 bits RLE4", withForm(8, 2), CDRP_FORM_NOT_TAKEN,
         "its preview is stored in a form this reader does not take (8 bits per pixel, RLE4)"},
        {"1 bit RLE8", withForm(1, 1), CDRP_FORM_NOT_TAKEN,
         "its preview is stored in a form this reader does not take (1 bit per pixel, RLE8)"},
        {"compression 9", withForm(8, 9), CDRP_FORM_NOT_TAKEN,
         "its preview is stored in a form this reader does not take (8 bits per pixel, compression code 9)"},
        {"wide", withForm(24, 0, 7000), CDRP_TOO_WIDE,
         "its preview is wider than this reader takes (7000 pixels at 24 bits per pixel)"},
        // Run-length rows up to the longest stored row the reader takes,
        // 20,480 bytes, like uncompressed ones.
        {"wide RLE8", claimedWidth(Form::Rle8, 20481), CDRP_TOO_WIDE,
         "its preview is wider than this reader takes (20481 pixels at 8 bits per pixel)"},
        {"wide RLE4", claimedWidth(Form::Rle4, 40961), CDRP_TOO_WIDE,
         "its preview is wider than this reader takes (40961 pixels at 4 bits per pixel)"},
        {"RLE8 a billion pixels wide", claimedWidth(Form::Rle8, 1191182463), CDRP_TOO_WIDE,
         "its preview is wider than this reader takes (1191182463 pixels at 8 bits per pixel)"},
        {"inside the palette", cutTo(pal8, 34 + 40 + 500), CDRP_DAMAGED,
         "the drawing is cut short inside its preview's palette, or its preview's header is damaged"},
    };
    for (const Case& c : cases) {
        // The reason must not depend on the source. A callback that refuses to seek past the end,
        // or one that gives 7 bytes at a time, could otherwise turn a short file into a read
        // failure.
        for (Way way : kAllWays) {
            SCOPED_TRACE(std::string(c.what) + " from " + wayName(way));
            Opened d(c.drawing, way);
            EXPECT_EQ(d.get(), nullptr);
            EXPECT_EQ(d.error().status, c.status);
            EXPECT_STREQ(d.error().message, c.message);
            // Three statuses mean the file is something else or too short to tell. The others
            // concern a file already recognised as a drawing, so a caller can choose between
            // trying another reader and reporting a problem.
            EXPECT_EQ(cdrp_is_not_a_drawing(c.status) == 1,
                      c.status == CDRP_TOO_SHORT || c.status == CDRP_NOT_RIFF || c.status == CDRP_OTHER_RIFF);
        }
    }
}

// A loader that collects bytes asks, for each refusal, whether more bytes
// can change it. For every prefix of each drawing: a refusal called final
// is the refusal of every longer prefix, and a drawing that opens whole
// was never refused finally on the way; at their whole length, drawings
// refused for what their bytes say are refused finally.
TEST(Reasons, ARefusalIsFinalOnlyWhenNoMoreBytesCanChangeIt) {
    // Builds a drawing with another header size. The 12-byte header goes with palette entries of 3
    // bytes instead of 4, so the palette is replaced too: at 8 bits that is 256 entries, or 768
    // bytes. Leaving the 4-byte entries in place would not match that header.
    auto withHeader = [](Form form, uint32_t headerSize) {
        cdrtest::Dib dib = cdrtest::patternPicture(form, 8, 4);
        dib.headerSize = headerSize;
        if (headerSize == 12) dib.between = cdrtest::storedPalette(1 << dib.bitCount, 3);
        return cdrtest::cdrFile(dib, false);
    };
    const Bytes pal8 = cdrtest::cdrFile(cdrtest::patternPicture(Form::Pal8, 8, 4), false);
    Bytes v5 = pal8;
    v5[34] = 124;
    Bytes noPreview = pal8;
    std::memcpy(&noPreview[22], "LIST", 4);
    // A file of another kind with a preview chunk in it is no drawing, from
    // its first bytes on.
    Bytes otherKind = pal8;
    std::memcpy(&otherKind[8], "WAVE", 4);
    cdrtest::Dib far = cdrtest::patternPicture(Form::Pal8, 8, 4);
    // At 4 bytes an entry, 0x40000000 palette entries take 4,294,967,296 bytes, exactly 2 to the
    // power of 32, so the pixels' position no longer fits in 32 bits. More bytes cannot mend that,
    // and the refusal has to be final.
    far.coloursUsed = 0x40000000;  // pixels past the largest 32-bit position
    struct Case {
        const char* what;
        Bytes drawing;
        bool opens;
    };
    // The drawings that open check that no refusal is called final too soon; those that do not
    // open check that the refusal does become final by the last byte.
    std::vector<Case> cases;
    for (Form form : cdrtest::kAllForms) {
        cases.push_back({cdrtest::formName(form), cdrtest::cdrFile(cdrtest::patternPicture(form, 8, 4), false), true});
    }
    cases.push_back({"core header", withHeader(Form::Pal8, 12), true});
    cases.push_back({"108-byte header", withHeader(Form::Pal4, 108), true});
    cases.push_back({"a preview chunk in a RIFF file of another kind", otherKind, false});
    cases.push_back({"124-byte header", v5, false});
    cases.push_back({"32 bits", withForm(32, 0), false});
    cases.push_back({"wide", withForm(24, 0, 7000), false});
    cases.push_back({"wide RLE8", claimedWidth(Form::Rle8, 20481), false});
    cases.push_back({"pixels too far", cdrtest::cdrFile(far, false), false});
    cases.push_back({"no preview", noPreview, false});
    cases.push_back({"WAVE", riffOf("WAVE", 60), false});
    cases.push_back({"text", Bytes(60, 'a'), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct Outcome {
            int status;
            std::string message;
        };
        // The entry at index n is the outcome for the first n bytes. Keeping them all lets the
        // loops below compare any two prefixes without opening the drawing again.
        std::vector<Outcome> outcomes;
        // Runs from 0 bytes to the full length inclusive, which gives one outcome more than there
        // are bytes; the last one is that of the whole drawing.
        for (size_t n = 0; n <= c.drawing.size(); ++n) {
            cdrp_error e{};
            cdrp_drawing* d = cdrp_open_memory(c.drawing.data(), n, nullptr, &e);
            // The message is copied into a string because the error it lies in is gone at the end
            // of this round.
            outcomes.push_back(d != nullptr ? Outcome{CDRP_OK, ""} : Outcome{e.status, e.message});
            cdrp_close(d);
        }
        // Checks the case itself first. If the whole drawing did not open or fail as the table
        // says, the comparisons below would prove nothing.
        ASSERT_EQ(outcomes.back().status == CDRP_OK, c.opens) << outcomes.back().message;
        for (size_t n = 0; n < outcomes.size(); ++n) {
            const Outcome& o = outcomes[n];
            // A prefix that opens has no refusal to judge. This can happen well before the last
            // byte, since a drawing whose rows are cut short still opens.
            if (o.status == CDRP_OK) continue;
            const bool mayChange = cdrp_refusal_may_change(o.status, c.drawing.data(), n) == 1;
            // The whole drawing opens, so each refusal on the way there was lifted by later bytes
            // and must have been reported as open to change.
            if (c.opens) {
                EXPECT_TRUE(mayChange) << n << " bytes: " << o.message;
            }
            if (mayChange) continue;
            // Compares with all longer prefixes, not just the next one: a refusal called final at
            // 4 bytes must keep both its status and its message up to the full length. A prefix
            // that opened would fail here too, because its status is CDRP_OK.
            for (size_t m = n + 1; m < outcomes.size(); ++m) {
                ASSERT_EQ(outcomes[m].status, o.status) << "final at " << n << " bytes, not at " << m;
                ASSERT_EQ(outcomes[m].message, o.message) << "final at " << n << " bytes, not at " << m;
            }
        }
        // With nothing left to arrive, a loader that still heard "may change" would wait for bytes
        // that never settle the matter.
        if (!c.opens) {
            EXPECT_EQ(cdrp_refusal_may_change(outcomes.back().status, c.drawing.data(), c.drawing.size()), 0);
        }
    }
    // A palette cut short can still arrive; statuses that say nothing of
    // the length are final.
    EXPECT_EQ(cdrp_refusal_may_change(CDRP_DAMAGED, pal8.data(), 34 + 40 + 500), 1);
    // The same status with the whole drawing present is final, so the answer comes from the status
    // and the bytes together, not from the status alone.
    EXPECT_EQ(cdrp_refusal_may_change(CDRP_DAMAGED, pal8.data(), pal8.size()), 0);
    // Twenty bytes end before the preview chunk's name, which would leave a refusal about the
    // contents open. These statuses must be final even so.
    for (int status : {CDRP_OK, CDRP_NO_MEMORY, CDRP_READ_FAILED, CDRP_BAD_ARGUMENT, CDRP_TOO_LARGE, CDRP_TOP_DOWN,
                       CDRP_NO_PIXELS}) {
        EXPECT_EQ(cdrp_refusal_may_change(status, pal8.data(), 20), 0) << cdrp_status_id(status);
    }
    // Before the first byte arrives a loader may have no buffer at all, so a null pointer with
    // length 0 has to be accepted and answered.
    EXPECT_EQ(cdrp_refusal_may_change(CDRP_TOO_SHORT, nullptr, 0), 1);
}

// The signature content sniffing uses: "RIFF", four bytes, "CDR".
TEST(Reasons, TheSignatureTakesElevenBytes) {
    const Bytes drawing = cdrtest::cdrFile(cdrtest::patternPicture(Form::Pal8, 8, 4));
    struct Case {
        const char* what;
        Bytes bytes;
        int looks;
    };
    // The twelfth byte is not part of the signature: "CDRA" passes like any other letter there,
    // and 11 bytes suffice where 10 do not. The letters are compared as they stand, so "cdr9"
    // fails. A preview is not needed to look like a drawing.
    const Case cases[] = {
        {"a drawing", drawing, 1},
        {"its first 11 bytes", cutTo(drawing, CDRP_SIGNATURE_BYTES), 1},
        {"its first 10 bytes", cutTo(drawing, 10), 0},
        {"a drawing without a preview", riffOf("CDRA", 26), 1},
        {"WAVE", riffOf("WAVE", 44), 0},
        {"lower-case form type", riffOf("cdr9", 44), 0},
        {"not RIFF", Bytes(40, 'a'), 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        // The C function and the C++ wrapper are asked about the same bytes, so the two cannot
        // drift apart unnoticed.
        EXPECT_EQ(cdrp_looks_like_drawing(c.bytes.data(), c.bytes.size()), c.looks) << c.what;
        EXPECT_EQ(cdrpicture::looksLikeDrawing(c.bytes.data(), c.bytes.size()), c.looks == 1) << c.what;
    }
    // The length claims 100 bytes behind a null pointer. The answer must be no, without a read
    // through it.
    EXPECT_EQ(cdrp_looks_like_drawing(nullptr, 100), 0);
}

TEST(Reasons, CompressionsAndStatusesHaveNames) {
    // Codes without a name of their own are worded with their number, negative ones and the
    // largest 32-bit value included, so a damaged header can still be reported.
    const std::pair<int, const char*> names[] = {
        {0, "no compression"}, {1, "RLE8"}, {2, "RLE4"}, {3, "bit fields"}, {4, "JPEG"}, {5, "PNG"},
        {9, "compression code 9"}, {-1, "compression code -1"}, {2147483647, "compression code 2147483647"},
    };
    for (const auto& [code, name] : names) {
        EXPECT_STREQ(cdrp_compression_name(code), name);
        EXPECT_EQ(cdrpicture::compressionName(code), name);
    }
    // A code's text stays until the next call on the same thread.
    const char* nine = cdrp_compression_name(9);
    // Asks for a code with a fixed name in between; the text already held for code 9 must survive
    // that, as the next check shows.
    EXPECT_STREQ(cdrp_compression_name(1), "RLE8");
    EXPECT_STREQ(nine, "compression code 9");
    // No status has the number -7, so its text is the one for unknown numbers. A status that gives
    // the same text has been left without words of its own.
    for (int status : {CDRP_NO_PREVIEW, CDRP_TOO_SHORT, CDRP_NOT_RIFF, CDRP_OTHER_RIFF, CDRP_TOO_LARGE, CDRP_TOP_DOWN}) {
        EXPECT_STRNE(cdrp_status_name(status), cdrp_status_name(-7)) << status;
    }
    // A drawing without a preview is still a drawing, and success is no refusal, so neither may
    // count as "not a drawing".
    EXPECT_EQ(cdrp_is_not_a_drawing(CDRP_NO_PREVIEW), 0);
    EXPECT_EQ(cdrp_is_not_a_drawing(CDRP_OK), 0);
}

// The tokens scripts compare: one per status, as the enum names it, and
// one per compression a description can carry; none for other numbers.
TEST(Reasons, StatusesAndCompressionsHaveTokens) {
    const std::pair<int, const char*> statuses[] = {
        {CDRP_OK, "OK"}, {CDRP_ENDED_EARLY, "ENDED_EARLY"}, {CDRP_RUN_LENGTH_JUMP, "RUN_LENGTH_JUMP"},
        {CDRP_NO_PREVIEW, "NO_PREVIEW"}, {CDRP_HEADER_CUT_SHORT, "HEADER_CUT_SHORT"},
        {CDRP_NOT_A_BITMAP, "NOT_A_BITMAP"}, {CDRP_FORM_NOT_TAKEN, "FORM_NOT_TAKEN"}, {CDRP_TOO_WIDE, "TOO_WIDE"},
        {CDRP_DAMAGED, "DAMAGED"}, {CDRP_NO_PIXELS, "NO_PIXELS"}, {CDRP_TOP_DOWN, "TOP_DOWN"},
        {CDRP_READ_FAILED, "READ_FAILED"}, {CDRP_NO_MEMORY, "NO_MEMORY"}, {CDRP_BAD_ARGUMENT, "BAD_ARGUMENT"},
        {CDRP_TOO_SHORT, "TOO_SHORT"}, {CDRP_NOT_RIFF, "NOT_RIFF"}, {CDRP_OTHER_RIFF, "OTHER_RIFF"},
        {CDRP_TOO_LARGE, "TOO_LARGE"},
    };
    // Counts the tokens over a range wider than the table. A status that gets a token but no row
    // here makes the count too high, and one that loses its token makes it too low. Numbers from
    // 100 on are not looked at.
    int named = 0;
    for (int status = -5; status < 100; ++status) named += cdrp_status_id(status) != nullptr;
    EXPECT_EQ(named, static_cast<int>(std::size(statuses))) << "a number with a token that is no status";
    for (const auto& [status, id] : statuses) EXPECT_STREQ(cdrp_status_id(status), id);

    // An unknown code gives a null pointer here, unlike cdrp_compression_name, which words it. A
    // caller has to test for null before using the token as text.
    const std::pair<int, const char*> compressions[] = {
        {0, "none"}, {1, "rle8"}, {2, "rle4"}, {3, "bitfields"}, {4, "jpeg"}, {5, "png"}, {6, nullptr}, {-1, nullptr},
    };
    for (const auto& [code, id] : compressions) {
        if (id == nullptr) {
            EXPECT_EQ(cdrp_compression_id(code), nullptr) << code;
        } else {
            EXPECT_STREQ(cdrp_compression_id(code), id) << code;
        }
    }
}

// The widest run-length rows taken open and are delivered.
TEST(Reasons, RunLengthRowsUpToTheLongestStoredRowOpen) {
    // Both widths come to exactly 20,480 bytes a row, 20,480 pixels at 8 bits and 40,960 at 4
    // bits; one pixel more in either is refused as too wide in RefusedDrawingsSayWhy.
    for (const auto& [form, width] : {std::pair{Form::Rle8, 20480}, std::pair{Form::Rle4, 40960}}) {
        SCOPED_TRACE(cdrtest::formName(form));
        Opened d(claimedWidth(form, width), Way::Memory);
        ASSERT_NE(d.get(), nullptr) << d.error().message;
        EXPECT_EQ(cdrp_describe(d.get())->width, width);
        // Four rows at one byte a pixel. The 4-bit drawing needs this as well, since the index
        // form asked for below gives each pixel a byte of its own: 40,960 x 4 is 163,840 bytes.
        std::vector<uint8_t> rows(static_cast<size_t>(width) * 4);
        cdrp_error e{};
        // The data was made for rows of 8 pixels, far fewer than the header claims, so complete
        // success is not asked for: any status below CDRP_NO_PREVIEW will do.
        EXPECT_LT(cdrp_read_picture(d.get(), CDRP_FORM_INDEX8, rows.data(), static_cast<size_t>(width), &e),
                  CDRP_NO_PREVIEW)
            << e.message;
    }
}

// The codes of the pattern's rows (13 pixels a row) with one thing done to them.
std::vector<Bytes> indexRows(int32_t count) {
    const cdrtest::Dib dib = cdrtest::patternPicture(Form::Pal8, 13, 7);
    std::vector<Bytes> rows;
    // Stored rows are padded to a multiple of 4 bytes, so 13 pixels take 16 and row y starts at 16
    // * y; only the first 13 bytes are copied. The rows come bottom row first, and count must not
    // exceed the pattern's 7.
    for (int32_t y = 0; y < count; ++y) rows.emplace_back(dib.pixels.begin() + 16 * y, dib.pixels.begin() + 16 * y + 13);
    return rows;
}

// Puts the given bytes in as the pixel data while the header goes on claiming 13 x 7. The data may
// therefore hold fewer rows than the header promises, which is what the early-stop cases need.
Bytes pal8Drawing(const Bytes& pixels, uint32_t compression) {
    cdrtest::Dib dib = cdrtest::patternPicture(Form::Pal8, 13, 7);
    dib.compression = compression;
    dib.pixels = pixels;
    return cdrtest::cdrFile(dib, false);
}

TEST(Reasons, RowsThatStopEarlyComeBackBlankWithTheirCount) {
    Bytes raw = cdrtest::patternPicture(Form::Pal8, 13, 7).pixels;
    // Three whole rows of 16 bytes, 48 in all, so the data ends exactly between two rows.
    raw.resize(3 * 16);
    Bytes rleCut = cdrtest::encodeRle8(indexRows(7));
    // The first three rows take as many bytes here as when encoded alone, because an end of row
    // and an end of picture are both 2 bytes long. Five more bytes end the data inside the fourth
    // row, which must not count as arrived.
    rleCut.resize(cdrtest::encodeRle8(indexRows(3)).size() + 5);
    Bytes jump = cdrtest::encodeRle8(indexRows(3));
    jump.back() = 0;  // its end of picture made an end of row
    // The code 0, 2 is a jump, and the two bytes after it say how far: 1 to the right and 1 up.
    for (uint8_t b : {0, 2, 1, 1}) jump.push_back(b);
    const Bytes rest = cdrtest::encodeRle8(indexRows(7));
    // Seven complete rows follow the jump, so the data does not run out. If reading stops at 3
    // rows, the jump is the cause, and the status must say so.
    jump.insert(jump.end(), rest.begin(), rest.end());
    const DrawingCase cases[] = {
        {"raw data cut", pal8Drawing(raw, 0), CDRP_ENDED_EARLY, "its preview ends early: 3 of 7 rows arrived"},
        {"run-length data cut", pal8Drawing(rleCut, 1), CDRP_ENDED_EARLY, "its preview ends early: 3 of 7 rows arrived"},
        {"run-length jump", pal8Drawing(jump, 1), CDRP_RUN_LENGTH_JUMP,
         "its preview uses a run-length jump (delta code), which the reader does not follow: 3 of 7 rows arrived"},
        {"end of picture code", pal8Drawing(cdrtest::encodeRle8(indexRows(3)), 1), CDRP_OK, ""},
    };
    // The complete, uncompressed picture as the module itself delivers it is the measure for the
    // rows that did arrive.
    const Bytes whole = moduleRgb(pal8Drawing(cdrtest::patternPicture(Form::Pal8, 13, 7).pixels, 0));
    // In the last case the data closes the picture itself after 3 rows. That is complete success
    // with an empty message, yet the count still says 3 and the other rows are still blank.
    for (const DrawingCase& c : cases) {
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
            // Here y counts from the top while rows are stored from the bottom, so the first three
            // stored rows are y = 6, 5 and 4, and y = 0 to 3 must be blank.
            for (size_t y = 0; y < 7; ++y) {
                for (size_t x = 0; x < 13; ++x) {
                    // The rows lie close together at 3 bytes a pixel, 39 bytes a row: x = 2, y = 5
                    // is at 3 * (65 + 2) = 201.
                    const size_t at = 3 * (13 * y + x);
                    const Bytes got(rgb.begin() + at, rgb.begin() + at + 3);
                    const Bytes want = y >= 4 ? Bytes(whole.begin() + at, whole.begin() + at + 3) : entry0;
                    ASSERT_EQ(got, want) << x << ", " << y;
                }
            }
        }
    }
}

// A preview of the pattern's few rows whose header claims width x height.
Bytes claimedSize(Form form, int32_t width, int32_t height) {
    cdrtest::Dib dib = cdrtest::patternPicture(form, 8, 4);
    dib.width = width;
    // A negative height is how a bitmap header says that the top row is stored first; the
    // description gives the height without its sign and top_down set.
    dib.height = height;
    return cdrtest::cdrFile(dib);
}

// Pictures that open and are described but cannot be delivered: said by
// cdrp_deliverable before any row is read, and by every delivery alike.
TEST(Reasons, PreviewsThatOpenButAreNotDeliveredSayWhyBeforeReading) {
    struct Case {
        const char* what;
        Bytes drawing;
        int64_t maxPixels;
        int32_t width, height;
        bool topDown;
        int status;
        const char* message;
    };
    // The cases also fix which reason wins: no pixels comes before top-down, and top-down before
    // too large. A limit of 0 means the default and -1 means none. At 20,480 wide, 4369 rows make
    // 89,477,120 pixels, just inside the default, and 4370 make 89,497,600, just over. The limit
    // itself is allowed: 8 x 4 passes at 32 and fails at 31.
    const Case cases[] = {
        {"top-down", claimedSize(Form::Pal8, 127, -64), 0, 127, 64, true, CDRP_TOP_DOWN,
         "its preview is stored top row first, which this reader does not deliver (127 x 64 pixels)"},
        {"no width", claimedSize(Form::Pal8, 0, 4), 0, 0, 4, false, CDRP_NO_PIXELS,
         "its preview has no pixels (0 x 4 pixels)"},
        {"no height", claimedSize(Form::Pal8, 8, 0), 0, 8, 0, false, CDRP_NO_PIXELS,
         "its preview has no pixels (8 x 0 pixels)"},
        {"no width, top-down", claimedSize(Form::Pal8, 0, -4), 0, 0, 4, true, CDRP_NO_PIXELS,
         "its preview has no pixels (0 x 4 pixels)"},
        {"a width below 0", claimedSize(Form::Pal1, -127, 64), 0, 0, 64, false, CDRP_NO_PIXELS,
         "its preview has no pixels (its header gives a width of -127)"},
        {"over the default limit", claimedSize(Form::Pal8, 20480, 4370), 0, 20480, 4370, false, CDRP_TOO_LARGE,
         "its preview is larger than this application takes (20480 x 4370 pixels; the limit is 89478485 pixels)"},
        {"over the default limit at 1 bit", claimedSize(Form::Pal1, 40000, 30000), 0, 40000, 30000, false, CDRP_TOO_LARGE,
         "its preview is larger than this application takes (40000 x 30000 pixels; the limit is 89478485 pixels)"},
        {"top-down and over the limit", claimedSize(Form::Pal1, 40000, -30000), 0, 40000, 30000, true, CDRP_TOP_DOWN,
         "its preview is stored top row first, which this reader does not deliver (40000 x 30000 pixels)"},
        {"over a limit of 31", claimedSize(Form::Pal8, 8, 4), 31, 8, 4, false, CDRP_TOO_LARGE,
         "its preview is larger than this application takes (8 x 4 pixels; the limit is 31 pixels)"},
        {"at a limit of 32", claimedSize(Form::Pal8, 8, 4), 32, 8, 4, false, CDRP_OK, ""},
        {"8200 x 8200 at the default", claimedSize(Form::Pal1, 8200, 8200), 0, 8200, 8200, false, CDRP_OK, ""},
        {"no limit", claimedSize(Form::Pal1, 40000, 30000), -1, 40000, 30000, false, CDRP_OK, ""},
    };
    for (const Case& c : cases) {
        for (Way way : kAllWays) {
            SCOPED_TRACE(std::string(c.what) + " from " + wayName(way));
            const cdrp_options options{0, c.maxPixels};
            Opened d(c.drawing, way, &options);
            ASSERT_NE(d.get(), nullptr) << d.error().message;
            EXPECT_EQ(d.describe().width, c.width);
            EXPECT_EQ(d.describe().height, c.height);
            EXPECT_EQ(d.describe().top_down, c.topDown ? 1 : 0);
            // Sizes in inches must not turn negative either, even when the header's own width or
            // height is below 0.
            EXPECT_GE(d.describe().height_inches, 0);
            EXPECT_GE(d.describe().width_inches, 0);
            // The C++ wrapper opens from memory whatever the way is, so one pass is enough; the
            // other ways would only repeat the same calls.
            if (way == Way::Memory) {
                cdrpicture::Options o;
                o.maxPixels = c.maxPixels;
                cdrpicture::Error e;
                auto cpp = cdrpicture::Drawing::openMemory(c.drawing.data(), c.drawing.size(), o, &e);
                ASSERT_TRUE(cpp) << e.message;
                EXPECT_EQ(cpp->description().height, c.height);
                EXPECT_EQ(cpp->description().topDown, c.topDown);
                EXPECT_EQ(cpp->deliverable().message, c.message);
            }
            cdrp_error error{};
            EXPECT_EQ(cdrp_deliverable(d.get(), &error), c.status);
            EXPECT_EQ(error.status, c.status);
            EXPECT_STREQ(error.message, c.message);
            // A deliverable picture is not read here. Without a limit, 40,000 x 30,000 pixels in
            // RGB would need 3,600,000,000 bytes.
            if (c.status == CDRP_OK) {
                EXPECT_GT(cdrp_row_bytes(d.get(), CDRP_FORM_RGB8), 0u);
                continue;
            }
            // A row length of 0 tells a caller who sizes a buffer from it that there is nothing to
            // fetch. That is why the calls below use a fixed buffer and a stride of 24, enough for
            // 8 RGB pixels.
            EXPECT_EQ(cdrp_row_bytes(d.get(), CDRP_FORM_RGB8), 0u);
            Bytes out(100);
            // The error is cleared before each call, so a message left by the one before cannot
            // pass for this call's own.
            error = {};
            EXPECT_EQ(cdrp_read_picture(d.get(), CDRP_FORM_RGB8, out.data(), 24, &error), c.status);
            EXPECT_STREQ(error.message, c.message);
            cdrp_band band{};
            error = {};
            // Calls that deliver a band return -1 on refusal and leave the reason in the error;
            // the calls for the whole or scaled picture return the status itself.
            EXPECT_EQ(cdrp_read_band(d.get(), CDRP_FORM_RGB8, out.data(), 24, 1, &band, &error), -1);
            EXPECT_EQ(error.status, c.status);
            EXPECT_STREQ(error.message, c.message);
            error = {};
            EXPECT_EQ(cdrp_read_scaled(d.get(), CDRP_FORM_RGB8, 1, 1, out.data(), 24, &error), c.status);
            EXPECT_STREQ(error.message, c.message);
            error = {};
            EXPECT_EQ(cdrp_next_band(d.get(), CDRP_FORM_RGB8, out.data(), 24, 1, &band, &error), -1);
            EXPECT_STREQ(error.message, c.message);
            error = {};
            EXPECT_EQ(cdrp_verify(d.get(), &error), c.status);
            EXPECT_STREQ(error.message, c.message);
            // Its rows are 0 bytes long: there is no row to convert.
            EXPECT_EQ(cdrp_convert_row(d.get(), out.data(), CDRP_FORM_RGB8, out.data() + 50), CDRP_BAD_ARGUMENT);
            // The buffer started out as zeros, so one comparison at the end covers all the calls
            // above.
            EXPECT_EQ(out, Bytes(100)) << "a refused call wrote into the caller's memory";
        }
    }
}

// Whether a picture can be delivered is known without reading: no byte is
// asked for after the drawing opened.
TEST(Reasons, DeliverableReadsNothing) {
    const Bytes drawing = claimedSize(Form::Pal8, 20480, 4370);
    // The reader keeps a pointer to the drawing's bytes, and the callbacks keep one to this
    // counter, so both have to outlive the open drawing.
    CountedReads counted{Reader{&drawing}};
    const cdrp_callbacks callbacks{&counted, CountedReads::read, nullptr};
    cdrp_error error{};
    cdrp_drawing* d = cdrp_open_callbacks(&callbacks, nullptr, &error);
    ASSERT_NE(d, nullptr) << error.message;
    // Opening has to read the header, so the count is taken after it and only later reads would
    // show.
    const int64_t readsAtOpen = counted.calls;
    EXPECT_EQ(cdrp_deliverable(d, &error), CDRP_TOO_LARGE);
    // The error is optional: a caller who wants only the status passes null and gets the same
    // answer.
    EXPECT_EQ(cdrp_deliverable(d, nullptr), CDRP_TOO_LARGE);
    EXPECT_EQ(counted.calls, readsAtOpen);
    cdrp_close(d);
    EXPECT_EQ(cdrp_deliverable(nullptr, &error), CDRP_BAD_ARGUMENT);
}

// With 0 for the default and -1 for no limit, a lower number has no meaning. It is refused when
// opening, as a bad argument, although the drawing itself would open and be delivered under a
// valid limit.
TEST(Reasons, APixelLimitBelowMinusOneIsRefused) {
    const cdrp_options options{0, -2};
    Opened d(claimedSize(Form::Pal8, 8, 4), Way::Memory, &options);
    EXPECT_EQ(d.get(), nullptr);
    EXPECT_EQ(d.error().status, CDRP_BAD_ARGUMENT);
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
    // The codes are chosen so that a wrong step shows. In the odd RLE8 run 0, 3 the pixels are 0,
    // 1, 0 and the 9 is padding; without skipping it the walk would read 9, 0 as a run and miss
    // the end. In RLE4, 5 pixels fill 3 bytes and are padded in the same way. A jump stops the
    // walk in RLE8, but in RLE4 its two distance bytes are passed over.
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
        // One byte at a time puts a break inside each code, run and padding, so the walk has to
        // remember where it was between calls and reach the same answer as in one piece.
        for (uint8_t b : c.codes) pieces.take(&b, 1);
        EXPECT_EQ(pieces.stop(), c.stop);
        // After a restart the stop found before must be forgotten, so that one walk can serve for
        // reading the rows again.
        pieces.restart();
        EXPECT_EQ(pieces.stop(), cdr::RunLengthStop::None);
    }
}

}  // namespace
}  // namespace picturetest

// Drawings made to break a reader: run-length codes that jump or run past
// the picture, lengths that wrap, header fields no writer makes, and streams
// that end anywhere. For each, the reader refuses it or delivers rows, never
// reads outside its storage (guard pages) or writes outside the host's row
// (guard bytes), returns from every call and gives back all it made.
#include <gtest/gtest.h>

#include <climits>
#include <iostream>

#include "cdr_builder.h"
#include "expected_rows.h"
#include "guard_ends.h"
#include "test_host.h"
#include "whole_road.h"

namespace cdrtest {
namespace {

enum class Expect { Refused, NoRows, Rows, Either };

struct Hostile {
    std::string name;
    Bytes file;
    Expect expect;
    int32_t padMono = 0;
    // Set for a run-length picture: its rows as a second decoder reads them.
    std::vector<Bytes> decoded = {};
    bool checkDecoded = false;
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

Dib runLengthPicture(Form form, int32_t width, int32_t height, Bytes pixels) {
    Dib dib = patternPicture(form, 1, 1);
    dib.width = width;
    dib.height = height;
    dib.pixels = std::move(pixels);
    return dib;
}

Bytes repeated(const Bytes& pattern, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
    return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Run-length codes that try to leave the picture, for both run-length forms.
void addRunLengthCases(std::vector<Hostile>& cases) {
    const Bytes endOfPicture{0, 1};
    const Bytes longLiteral = joined({{0, 200}, Bytes(200, 0x37), {0, 0}});
    const struct {
        const char* name;
        Bytes pixels;
    } codes[] = {
        {"DeltaPastLastRow", joined({{3, 0x12, 0, 2, 0, 255, 4, 0x34, 0, 0}, endOfPicture})},
        {"DeltaPastLastColumn", joined({{0, 2, 255, 0, 4, 0x11, 0, 0}, endOfPicture})},
        {"DeltasChainedPastEveryLimit", joined({repeated({0, 2, 255, 255}, 40), {5, 0x21}, endOfPicture})},
        {"AbsoluteRunLongerThanTheRow", joined({longLiteral, longLiteral, endOfPicture})},
        {"AbsoluteRunLongerThanTheDataLeft", {0, 255, 1, 2, 3, 4, 5}},
        {"RunsThatOverfillTheRow", joined({{255, 5, 255, 6, 255, 7, 3, 0x45, 0, 0}, endOfPicture})},
        {"EndOfRowRepeatedPastTheLastRow", joined({repeated({0, 0}, 64), {4, 9}, endOfPicture})},
        {"OnlyCountBytes", Bytes(33, 7)},
        {"EndsInsideAPair", {4}},
        {"EndsInsideADelta", {0, 2, 3}},
        {"NothingStored", {}},
    };
    for (Form form : {Form::Rle8, Form::Rle4}) {
        for (const auto& code : codes) {
            const Dib dib = runLengthPicture(form, 6, 4, code.pixels);
            const Bytes file = cdrFile(dib, false);
            cases.push_back({std::string(formName(form)) + code.name, file, Expect::Either, 0,
                             expectedRows(storedFormOf(dib), file, INT64_MAX), true});
        }
        const Dib upsideDown = patternPicture(form, 6, -4);
        cases.push_back({std::string(formName(form)) + "NegativeHeight", cdrFile(upsideDown), Expect::NoRows});
    }
}

// Widths that are empty, or whose row lengths would wrap in 32 bits.
void addWidthCases(std::vector<Hostile>& cases) {
    const struct {
        const char* name;
        int32_t width;
        bool empty;
    } widths[] = {
        {"Zero", 0, true},
        {"MinusOne", -1, true},
        {"Smallest", INT32_MIN, true},
        {"Largest", INT32_MAX, false},
        {"ThreeTimesWraps", 0x55555556, false},
        {"TwiceWraps", 0x40000000, false},
        {"PlusSevenWraps", INT32_MAX - 6, false},
    };
    for (Form form : kAllForms) {
        const bool runLength = form == Form::Rle8 || form == Form::Rle4;
        for (const auto& w : widths) {
            Dib dib = patternPicture(form, 4, 2);
            dib.width = w.width;
            // Stored rows this long do not fit the window; run-length rows
            // may open, and their rows are longer than any host's buffer.
            const Expect expect = w.empty ? Expect::NoRows : runLength ? Expect::Either : Expect::Refused;
            for (int32_t padMono : {0, 1}) {
                cases.push_back({std::string(formName(form)) + "Width" + w.name + (padMono ? "Widened" : ""),
                                 cdrFile(dib), expect, padMono});
            }
        }
    }
}

void addHeaderCases(std::vector<Hostile>& cases) {
    for (uint32_t size : {0u, 11u, 13u, 39u, 41u, 107u, 109u, 124u, 255u, 256u, 0xFFFFFFFFu}) {
        // The size field alone says so; the 40 bytes that follow stay.
        Bytes file = cdrFile(patternPicture(Form::Pal8, 4, 2));
        for (int i = 0; i < 4; ++i) file[kHeaderAt + i] = static_cast<uint8_t>(size >> (8 * i));
        cases.push_back({"HeaderSize" + std::to_string(size), file, Expect::Refused});
    }
    for (uint16_t bits : {0, 2, 3, 15, 32, 64, 30000}) {
        for (uint32_t compression : {0u, 1u, 2u, 3u}) {
            Dib dib = patternPicture(Form::Pal8, 4, 2);
            dib.bitCount = bits;
            dib.compression = compression;
            cases.push_back({"BitCount" + std::to_string(bits) + "Compression" + std::to_string(compression),
                             cdrFile(dib), Expect::Refused});
        }
    }
    for (uint32_t compression : {4u, 5u, 6u, 0x80000001u, 0xFFFFFFFFu}) {
        Dib dib = patternPicture(Form::Pal8, 4, 2);
        dib.compression = compression;
        cases.push_back({"Compression" + std::to_string(compression), cdrFile(dib), Expect::Refused});
    }
    for (Form form : kAllForms) {
        Dib dib = patternPicture(form, 4, 2);
        dib.coloursUsed = 0xFFFFFFFF;
        cases.push_back({std::string(formName(form)) + "ColoursUsedAllOnes", cdrFile(dib), Expect::Refused});
    }
    Dib core = patternPicture(Form::Rgb24, 4, 2);
    core.headerSize = 12;
    core.width = 0xFFFF;
    cases.push_back({"CoreHeaderWidestRow", cdrFile(core), Expect::Refused});
}

void addPixelCases(std::vector<Hostile>& cases) {
    Dib beyond = patternPicture(Form::Pal8, 8, 3);
    beyond.coloursUsed = 2;
    beyond.pixels.assign(beyond.pixels.size(), 255);
    cases.push_back({"PaletteIndexBeyondColoursUsed", cdrFile(beyond), Expect::Rows});
    for (Form form : {Form::Pal1, Form::Pal8, Form::Rgb24}) {
        Dib tall = patternPicture(form, 5, 3);
        tall.height = INT32_MAX;
        for (int32_t padMono : {0, 1}) {
            cases.push_back({std::string(formName(form)) + "HeightLargest" + (padMono ? "Widened" : ""),
                             cdrFile(tall, false), Expect::Rows, padMono});
        }
        tall.height = INT32_MIN;
        cases.push_back({std::string(formName(form)) + "HeightSmallest", cdrFile(tall), Expect::NoRows});
    }
}

std::vector<Hostile> hostileFiles() {
    std::vector<Hostile> cases;
    addRunLengthCases(cases);
    addWidthCases(cases);
    addHeaderCases(cases);
    addPixelCases(cases);
    return cases;
}

bool deliveredRows(const RoadOutcome& out) {
    for (const auto& pass : out.passes) {
        if (!pass.empty()) return true;
    }
    return false;
}

int filesTried = 0;  // runs down the whole road, over both test suites

void reportFilesTried() { std::cout << "hostile files tried: " << filesTried << " runs\n"; }

class HostileFile : public testing::TestWithParam<Hostile> {
protected:
    static void TearDownTestSuite() { reportFilesTried(); }
};

TEST_P(HostileFile, IsRefusedOrReadSafely) {
    const Hostile& h = GetParam();
    withEachGuardedEnd([&](cdrtesthost::GuardedEnd end) {
        SCOPED_TRACE(guardedEndName(end));
        const RoadOutcome out = driveWholeRoad(h.file, h.padMono, true);
        ++filesTried;
        EXPECT_TRUE(out.rowStayedInside);
        EXPECT_TRUE(out.countedDown);
        EXPECT_TRUE(out.hostBytesKept);
        EXPECT_TRUE(out.gaveEverythingBack);
        EXPECT_TRUE(out.misuse.empty()) << out.misuse.front();
        switch (h.expect) {
            case Expect::Refused: EXPECT_FALSE(out.opened); break;
            case Expect::NoRows:
                EXPECT_TRUE(out.opened);
                EXPECT_FALSE(deliveredRows(out));
                break;
            case Expect::Rows:
                EXPECT_TRUE(out.opened);
                EXPECT_TRUE(deliveredRows(out));
                break;
            case Expect::Either: break;
        }
        if (out.opened) {
            EXPECT_TRUE(out.rewound);
        }
        if (h.checkDecoded) {
            ASSERT_TRUE(out.opened);
            EXPECT_EQ(out.passes[0], h.decoded);
            EXPECT_EQ(out.passes[1], h.decoded);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFile, testing::ValuesIn(hostileFiles()),
                         [](const testing::TestParamInfo<Hostile>& info) { return info.param.name; });

// A drawing cut short at every length: inside the start, the header, the
// palette, any row and any run-length pair. The reader refuses it until the
// palette is whole, then delivers a leading part of the rows of the whole
// drawing, just those the bytes that are there hold, and ends cleanly; after
// its first -1 the picture stays over: later row calls return -1 and leave
// the host's row alone.
struct CutCase {
    Form form;
    int32_t width;
    int32_t height;
    int32_t padMono;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << formName(c.form) << " " << c.width << "x" << c.height; }

std::vector<CutCase> cutCases() {
    std::vector<CutCase> cases;
    for (Form form : kAllForms) {
        cases.push_back({form, 13, 5, form == Form::Pal1 ? 1 : 0});
        cases.push_back({form, 11, 6, 0});
    }
    return cases;
}

// Takes rows until the first -1, then as many calls again.
void expectOverAfterTheFirstEnd(const Bytes& file, int32_t padMono, size_t rowsBeforeTheEnd) {
    Opened o(file, padMono);
    ASSERT_TRUE(o.open());
    CDRobject* p = o.picture();
    GuardedRow buffer(static_cast<size_t>(p->rowBytes));
    size_t rows = 0;
    while (rows <= static_cast<size_t>(p->height) && p->getRow(p, buffer.dest()) >= 0) ++rows;
    ASSERT_EQ(rows, rowsBeforeTheEnd);
    for (int32_t call = 0; call < p->height; ++call) {
        buffer.refill();
        ASSERT_EQ(p->getRow(p, buffer.dest()), -1) << "a row after the picture ended, call " << call;
        ASSERT_TRUE(buffer.guardsIntact() && buffer.rowUntouched()) << "a write after the picture ended";
    }
    EXPECT_TRUE(o.closedCleanly());
}

class CutShort : public testing::TestWithParam<CutCase> {
protected:
    static void TearDownTestSuite() { reportFilesTried(); }
};

TEST_P(CutShort, AtEveryLengthRefusesOrDeliversALeadingPart) {
    const CutCase& c = GetParam();
    const Dib dib = patternPicture(c.form, c.width, c.height);
    const Bytes whole = cdrFile(dib, false);
    const RoadOutcome full = driveWholeRoad(whole, c.padMono, true);
    ASSERT_TRUE(full.opened);
    ASSERT_EQ(full.passes.size(), 3u);
    const std::vector<Bytes>& allRows = full.passes[0];

    const size_t paletteEntries = c.form == Form::Pal1                            ? 2
                                  : c.form == Form::Pal4 || c.form == Form::Rle4 ? 16
                                  : c.form == Form::Pal8 || c.form == Form::Rle8 ? 256
                                                                                 : 0;
    const size_t opensFrom = kHeaderAt + 40 + 4 * paletteEntries;
    withEachGuardedEnd([&](cdrtesthost::GuardedEnd end) {
        SCOPED_TRACE(guardedEndName(end));
        for (size_t cut = 0; cut <= whole.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            const Bytes file(whole.begin(), whole.begin() + static_cast<long>(cut));
            const RoadOutcome out = driveWholeRoad(file, c.padMono, true);
            ++filesTried;
            ASSERT_TRUE(out.clean());
            ASSERT_EQ(out.opened, cut >= opensFrom);
            for (const auto& pass : out.passes) {
                ASSERT_LE(pass.size(), allRows.size());
                for (size_t r = 0; r < pass.size(); ++r) ASSERT_EQ(pass[r], allRows[r]) << "row " << r;
            }
            if (out.opened) {
                ASSERT_EQ(out.passes[0], expectedRows(storedFormOf(dib), file, INT64_MAX, c.padMono == 1));
                expectOverAfterTheFirstEnd(file, c.padMono, out.passes[0].size());
            }
        }
    });
}

INSTANTIATE_TEST_SUITE_P(EveryForm, CutShort, testing::ValuesIn(cutCases()),
                         [](const testing::TestParamInfo<CutCase>& info) {
                             const CutCase& c = info.param;
                             return std::string(formName(c.form)) + std::to_string(c.width) + "x" +
                                    std::to_string(c.height) + (c.padMono == 1 ? "Widened" : "");
                         });

// A widened 1-bit picture whose stream ends right after the last stored
// row's pixels, without that row's alignment: every stored pixel is there,
// so the added rows still follow and the host gets the whole widened
// picture.
TEST(CutShortAlignment, WidenedPictureKeepsItsAddedRows) {
    Dib dib = patternPicture(Form::Pal1, 10, 5);
    dib.pixels.resize(dib.pixels.size() - 2);  // rows of 2 bytes, stride 4
    Bytes file = cdrFile(dib, false);
    file.resize(kHeaderAt + dibBytes(dib).size());  // the stream ends at the last pixel byte
    const RoadOutcome out = driveWholeRoad(file, 1, true);
    ASSERT_TRUE(out.opened);
    ASSERT_TRUE(out.clean());
    for (const auto& pass : out.passes) {
        if (&pass == &out.passes.back()) break;  // the last pass stops halfway
        ASSERT_EQ(pass.size(), 8u);
        // The first entry is black, so the added rows are 0xFF bytes.
        for (size_t r = 5; r < 8; ++r) EXPECT_EQ(pass[r], Bytes(2, 0xFF)) << "added row " << r;
        EXPECT_EQ(pass[4].back() & 0x3F, 0x3F) << "added columns of the last stored row";
    }
}

}  // namespace
}  // namespace cdrtest

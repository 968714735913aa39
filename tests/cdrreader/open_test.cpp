// Opening and ending a source: what is made, what is given back, and what
// the reader leaves alone.
#include <gtest/gtest.h>

#include <cstring>

#include "row_fixtures.h"
#include "test_host.h"

namespace cdrtest {
namespace {

using cdrtesthost::Op;

// Both drawings store a palette, so opening either one runs the palette steps too; the tests that
// count palette releases or fail a palette step rely on this.
Bytes eightBitDrawing() { return cdrFile(patternPicture(Form::Pal8, 12, 5)); }
Bytes fourBitDrawing() { return cdrFile(patternPicture(Form::Pal4, 12, 5)); }

TEST(Open, WithoutServicesMakesNothingAndLeavesTheStreamAlone) {
    Opened o(eightBitDrawing());
    // Only the pointer in the description is cleared, before open() runs. The stream stays usable,
    // so its zero counts show that the reader gave up before touching it.
    o.info.services = nullptr;
    EXPECT_FALSE(o.open());
    for (Op op : {Op::StartHook, Op::Read, Op::Seek, Op::Tell}) EXPECT_EQ(o.stream.calls(op), 0);
    EXPECT_EQ(o.services.calls(Op::Alloc), 0);
    EXPECT_EQ(o.services.calls(Op::AllocZeroed), 0);
}

TEST(Open, MissingRecordOrWindowReleasesTheOtherAndTouchesNoStream) {
    // One release is expected whichever of the two allocations fails, so the reader must ask for
    // both before it gives up: the one that succeeded is the one released.
    for (Op failing : {Op::AllocZeroed, Op::Alloc}) {
        Opened o(eightBitDrawing());
        o.services.failCall(failing, 1);
        EXPECT_FALSE(o.open()) << cdrtesthost::opName(failing);
        EXPECT_EQ(o.services.calls(Op::Release), 1);
        EXPECT_TRUE(o.services.readerGaveEverythingBack());
        EXPECT_TRUE(o.services.misuse().empty());
        EXPECT_EQ(o.stream.calls(Op::StartHook), 0);
        EXPECT_EQ(o.stream.calls(Op::Read), 0);
    }
}

// Every failure after the record is made gives back what was made, in the
// order palette, window, record, and never calls endHook.
struct LateFailure {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* what;
    Op op;
    // Counted from 1 for this operation alone, over the whole opening.
    int nth;
    // True when the failing step comes after the palette was created, which adds one palette
    // release ahead of the other two.
    bool paletteMade;
};

// The last releases are: the palette (when made), the window, the record.
void expectReleasedInOrder(const cdrtesthost::Services& services, bool paletteMade) {
    const void* record = nullptr;
    const void* window = nullptr;
    const void* palette = nullptr;
    std::vector<cdrtesthost::Services::Call> releases;
    // Each pointer keeps the last logged call of its kind, which is enough because an opening
    // makes one record, one window and at most one palette. Both release operations go into one
    // list so that their order relative to each other can be checked.
    for (const auto& call : services.callLog()) {
        if (call.op == Op::AllocZeroed) record = call.what;
        if (call.op == Op::Alloc) window = call.what;
        if (call.op == Op::NewPalette) palette = call.what;
        if (call.op == Op::Release || call.op == Op::ReleasePalette) releases.push_back(call);
    }
    std::vector<const void*> expected;
    if (paletteMade) expected.push_back(palette);
    expected.push_back(window);
    expected.push_back(record);
    // Must stop here on a mismatch, since the loop and the last check index releases by the
    // expected size.
    ASSERT_EQ(releases.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(releases[i].what, expected[i]) << "release " << i;
    }
    // Matching addresses do not show which operation was used; this checks that the palette went
    // through its own release and not the general one.
    EXPECT_EQ(releases[0].op, paletteMade ? Op::ReleasePalette : Op::Release);
}

class OpenFailure : public testing::TestWithParam<LateFailure> {};

TEST_P(OpenFailure, GivesBackEverythingItMade) {
    const LateFailure& f = GetParam();
    Opened o(fourBitDrawing());
    // Palette creation is a call on the services; every other operation in the table belongs to
    // the stream.
    if (f.op == Op::NewPalette) {
        o.services.failCall(f.op, f.nth);
    } else {
        o.stream.failCall(f.op, f.nth);
    }
    EXPECT_FALSE(o.open());
    EXPECT_TRUE(o.services.readerGaveEverythingBack());
    EXPECT_TRUE(o.services.misuse().empty());
    EXPECT_EQ(o.services.calls(Op::ReleasePalette), f.paletteMade ? 1 : 0);
    // The window and the record; the palette is counted separately above.
    EXPECT_EQ(o.services.calls(Op::Release), 2);
    EXPECT_EQ(o.stream.calls(Op::EndHook), 0);
    expectReleasedInOrder(o.services, f.paletteMade);
}

// The numbers follow the opening's sequence of calls: read 1 is the start, reads 2 and 3 the
// header, then seek 1 goes back and read 4 takes the header again, read 5 fills the palette and
// seek 2 rewinds. An added or dropped read or seek shifts the numbers of the later ones.
INSTANTIATE_TEST_SUITE_P(
    EachStep, OpenFailure,
    testing::Values(LateFailure{"startHook", Op::StartHook, 1, false},
                    LateFailure{"start", Op::Read, 1, false},
                    LateFailure{"tell", Op::Tell, 1, false},
                    LateFailure{"headerStart", Op::Read, 2, false},
                    LateFailure{"headerRest", Op::Read, 3, false},
                    LateFailure{"headerSeek", Op::Seek, 1, false},
                    LateFailure{"headerAgain", Op::Read, 4, false},
                    LateFailure{"newPalette", Op::NewPalette, 1, false},
                    LateFailure{"palette", Op::Read, 5, true},
                    LateFailure{"rewindSeek", Op::Seek, 2, true}),
    [](const testing::TestParamInfo<LateFailure>& info) { return std::string(info.param.what); });

TEST(Open, PaletteCutShortByTheStreamEndIsRefused) {
    Dib dib = patternPicture(Form::Pal4, 4, 2);
    Bytes dibData = dibHeader(dib);
    // A 4-bit palette has 16 entries of 4 bytes, 64 in all; 40 bytes end the stream after the
    // tenth entry.
    dibData.insert(dibData.end(), dib.between.begin(), dib.between.begin() + 40);
    Opened o(wrapDib(dibData, false));
    EXPECT_FALSE(o.open());
    // The palette is created before its entries are read, so the short read leaves one to release.
    EXPECT_EQ(o.services.calls(Op::ReleasePalette), 1);
    EXPECT_TRUE(o.services.readerGaveEverythingBack());
    EXPECT_EQ(o.stream.calls(Op::EndHook), 0);
}

TEST(Open, FillsTheHeadAndCopiesTheHostWord) {
    Opened o(eightBitDrawing());
    o.info.hostWord = 0x12345678;
    ASSERT_TRUE(o.open());
    const CDRsrcHead& head = o.session->head();
    EXPECT_EQ(head.tag, CDR_SOURCE_TAG);
    EXPECT_EQ(head.stream, o.stream.record());
    EXPECT_EQ(head.info, &o.info);
    EXPECT_EQ(head.getObject, getCDRobject);
    EXPECT_EQ(head.shutDown, shutDownCDRsrc);
    EXPECT_NE(head.rewind, nullptr);  // rewindCDRsrc itself: Module.HeadCarriesTheRewindFunctionItself
    EXPECT_EQ(head.reserved[0], 0);
    EXPECT_EQ(head.reserved[1], 0);
    EXPECT_EQ(o.src()->services, o.services.record());
    EXPECT_EQ(o.src()->hostWord, 0x12345678);
    EXPECT_EQ(o.stream.calls(Op::StartHook), 1);
    EXPECT_EQ(o.services.calls(Op::AllocZeroed), 1);
    EXPECT_EQ(o.services.calls(Op::Alloc), 1);
}

TEST(Open, LeavesEveryHostByteOfTheDescriptionAlone) {
    Opened o(eightBitDrawing());
    SrcInfo before = o.info;
    ASSERT_TRUE(o.open());
    SrcInfo after = o.info;
    // Blank out the fields the reader writes; everything else must be as it was.
    for (SrcInfo* info : {&before, &after}) {
        // A field the reader newly writes has to be cleared here as well, or the comparison below
        // fails.
        info->formatCode = info->sourceKind = info->sourceFlag = info->pixelKind = 0;
        info->boundsLeft = info->boundsTop = info->boundsRight = info->boundsBottom = 0;
        info->widthInches = info->heightInches = 0;
    }
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST(Open, SizeInInchesIsAt96PixelsAnInch) {
    Opened o(cdrFile(patternPicture(Form::Rgb24, 192, 96)));
    ASSERT_TRUE(o.open());
    // 192 / 96 and 96 / 96 are exact in floating point, so plain equality is enough.
    EXPECT_EQ(o.info.widthInches, 2.0);
    EXPECT_EQ(o.info.heightInches, 1.0);
    expectDescribedAs(o.info, 192, 96, 4);
}

TEST(Open, WorksWithoutHooks) {
    Opened o(eightBitDrawing());
    o.stream.setHooks(false, false);
    ASSERT_TRUE(o.open());
    EXPECT_TRUE(o.closedCleanly());
    EXPECT_EQ(o.stream.calls(Op::StartHook), 0);
    EXPECT_EQ(o.stream.calls(Op::EndHook), 0);
}

TEST(ShutDown, GivesBackPaletteWindowAndRecord) {
    Opened o(eightBitDrawing());
    ASSERT_TRUE(o.open());
    // Asks for a picture before closing, so that the check on ReleaseObject below has an object it
    // could catch being released.
    ASSERT_NE(o.picture(), nullptr);
    EXPECT_TRUE(o.closedCleanly());
    EXPECT_EQ(o.services.calls(Op::ReleasePalette), 1);
    EXPECT_EQ(o.services.calls(Op::Release), 2);
    EXPECT_EQ(o.stream.calls(Op::EndHook), 1);
    expectReleasedInOrder(o.services, true);
    // The picture object is the host's: the reader does not release it.
    EXPECT_EQ(o.services.calls(Op::ReleaseObject), 0);
}

TEST(ShutDown, MakesNoPaletteCallForAPictureWithoutOne) {
    // A 24-bit picture stores its colours directly, so shutdown has to cope with a palette that
    // was never made.
    Opened o(cdrFile(patternPicture(Form::Rgb24, 4, 4)));
    ASSERT_TRUE(o.open());
    EXPECT_EQ(o.services.calls(Op::NewPalette), 0);
    EXPECT_TRUE(o.closedCleanly());
    EXPECT_EQ(o.services.calls(Op::ReleasePalette), 0);
}

// The two differ in form, width and height, and both pictures are requested before any row is
// read, so state shared between sources would show up as wrong row counts. The first is then
// closed while the second is still open, and the second must still close cleanly.
TEST(Sources, OpenAtOnceShareNothing) {
    Opened a(cdrFile(patternPicture(Form::Pal8, 8, 3)));
    Opened b(cdrFile(patternPicture(Form::Rgb24, 5, 2)));
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    CDRobject* pa = a.picture();
    CDRobject* pb = b.picture();
    const auto rowsA = allRows(pa);
    const auto rowsB = allRows(pb);
    EXPECT_EQ(rowsA.rows.size(), 3u);
    EXPECT_EQ(rowsB.rows.size(), 2u);
    EXPECT_TRUE(a.closedCleanly());
    EXPECT_TRUE(b.closedCleanly());
}

}  // namespace
}  // namespace cdrtest

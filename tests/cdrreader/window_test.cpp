// The read window: fills, refills, short reads and the rewind.
#include <gtest/gtest.h>

#include <algorithm>

#include "row_fixtures.h"
#include "test_host.h"

namespace cdrtest {
namespace {

using cdrtesthost::Op;

// An 8-bit picture of width x height whose stored rows are numbered, so
// that a row delivered from the wrong place shows.
Dib numberedRows(int32_t width, int32_t height) {
    std::vector<Bytes> rows;
    for (int32_t y = 0; y < height; ++y) {
        Bytes row(static_cast<size_t>(width));
        for (int32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(y * 31 + x * 7 + (y >> 8));
        rows.push_back(row);
    }
    return dibWithPixels(8, 0, width, height, padRows(rows, 0xEE));
}

std::vector<Bytes> expectedRows(const Dib& dib) {
    const size_t stride = (static_cast<size_t>(dib.width) + 3) / 4 * 4;
    std::vector<Bytes> rows;
    for (int32_t y = 0; y < dib.height; ++y) {
        auto start = dib.pixels.begin() + static_cast<long>(stride * y);
        rows.emplace_back(start, start + dib.width);
    }
    return rows;
}

TEST(Window, RewindStartsTheRowsOver) {
    Dib dib = numberedRows(9, 6);
    Opened o(cdrFile(dib));
    ASSERT_TRUE(o.open());
    const auto first = allRows(o.picture());
    ASSERT_EQ(first.rows, expectedRows(dib));

    ASSERT_EQ(o.session->rewind(1), 1);
    EXPECT_EQ(o.src()->row, -1);
    EXPECT_EQ(o.src()->cur, o.src()->buffer);
    const auto again = allRows(o.picture());
    EXPECT_EQ(again.rows, first.rows);
    EXPECT_EQ(again.results, first.results);
}

TEST(Window, RewindWithAnotherModeChangesNothing) {
    Opened o(cdrFile(numberedRows(9, 6)));
    ASSERT_TRUE(o.open());
    CDRobject* p = o.picture();
    uint8_t row[9];
    ASSERT_EQ(p->getRow(p, row), 5);
    const uint8_t* cur = o.src()->cur;
    const int reads = o.stream.calls(Op::Read);
    for (int32_t mode : {0, 2, -1}) EXPECT_EQ(o.session->rewind(mode), 0);
    EXPECT_EQ(o.src()->row, 1);
    EXPECT_EQ(o.src()->cur, cur);
    EXPECT_EQ(o.stream.calls(Op::Read), reads);
    EXPECT_EQ(o.stream.calls(Op::Seek), 2);
    EXPECT_EQ(p->getRow(p, row), 4);
}

TEST(Window, RewindWhoseSeekFailsStillMakesThePicturePending) {
    Dib dib = numberedRows(9, 6);
    Opened o(cdrFile(dib));
    ASSERT_TRUE(o.open());
    CDRobject* p = o.picture();
    uint8_t row[9];
    ASSERT_EQ(p->getRow(p, row), 5);
    o.stream.failCall(Op::Seek, 3);
    EXPECT_EQ(o.session->rewind(1), 0);
    EXPECT_EQ(o.src()->row, -1);
    // Row calls wait for the next picture object, which goes on where the
    // window stood, since the stream was not moved.
    EXPECT_EQ(p->getRow(p, row), -1);
    CDRobject* again = o.picture();
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->getRow(again, row), 5);
    EXPECT_TRUE(std::equal(row, row + 9, expectedRows(dib)[1].begin()));
}

TEST(Window, RewindWhoseReadPlacesNothingLeavesAnEmptyWindow) {
    for (cdrtesthost::ReadFault fault : {cdrtesthost::ReadFault::Zero, cdrtesthost::ReadFault::Negative}) {
        Opened o(cdrFile(numberedRows(9, 6)));
        ASSERT_TRUE(o.open());
        const int nextRead = o.stream.calls(Op::Read) + 1;
        o.stream.failCall(Op::Read, nextRead, fault);
        ASSERT_EQ(o.session->rewind(1), 1);
        EXPECT_EQ(o.src()->windowCount, 0);
        EXPECT_EQ(o.src()->cur, o.src()->end);
        // The rows are still there: the first row call refills the window.
        const auto rows = allRows(o.picture());
        EXPECT_EQ(rows.rows.size(), 6u);
    }
}

TEST(Window, RefillMovesTheUndecodedBytesAndReadsBehindThem) {
    Dib dib = numberedRows(20, 3);
    Opened o(cdrFile(dib));
    ASSERT_TRUE(o.open());
    // Whole-record reads of the open need their full counts; the window
    // takes what comes. Refill it with reads capped: one row and 5 bytes.
    o.stream.setMaxRead(25);
    ASSERT_EQ(o.session->rewind(1), 1);
    CDRobject* p = o.picture();
    uint8_t row[20];
    ASSERT_EQ(p->getRow(p, row), 2);
    EXPECT_EQ(o.src()->end - o.src()->cur, 5);
    const size_t readsBefore = o.stream.readRequests().size();
    ASSERT_EQ(p->getRow(p, row), 1);
    ASSERT_GT(o.stream.readRequests().size(), readsBefore);
    EXPECT_EQ(o.stream.readRequests()[readsBefore], 20480 - 5);
    EXPECT_TRUE(std::equal(row, row + 20, expectedRows(dib)[1].begin()));
}

TEST(Window, FillsAreOfAtMostOneWindowAndNeverPerRow) {
    Dib dib = numberedRows(100, 800);  // 80,000 bytes of rows
    Opened o(cdrFile(dib));
    ASSERT_TRUE(o.open());
    const auto rows = allRows(o.picture());
    ASSERT_EQ(rows.rows, expectedRows(dib));
    const auto& reads = o.stream.readRequests();
    const size_t pixelReads = static_cast<size_t>(std::count_if(reads.begin(), reads.end(), [](int32_t n) { return n > 1024; }));
    EXPECT_LE(pixelReads, 6u);
    for (int32_t n : reads) EXPECT_LE(n, 20480);
}

// Reads that place fewer bytes than asked, down to fewer than one stored
// row, give the same rows, byte for byte.
TEST(Window, ShortReadsAreNotTheEndOfTheData) {
    Dib dib = numberedRows(301, 200);  // stride 304, many fills' worth
    for (int32_t maxRead : {1, 7, 303, 305, 4099, 20479}) {
        Opened o(cdrFile(dib));
        ASSERT_TRUE(o.open()) << maxRead;
        o.stream.setMaxRead(maxRead);
        ASSERT_EQ(o.session->rewind(1), 1);
        const auto rows = allRows(o.picture());
        ASSERT_EQ(rows.rows.size(), 200u) << maxRead;
        EXPECT_EQ(rows.rows, expectedRows(dib)) << maxRead;
        EXPECT_TRUE(o.closedCleanly());
    }
}

TEST(Window, ReadSayingItPlacedMoreThanAskedIsTakenAsWhatWasAsked) {
    Dib dib = numberedRows(16, 4);
    Opened o(cdrFile(dib));
    ASSERT_TRUE(o.open());
    o.stream.failCall(Op::Read, o.stream.calls(Op::Read) + 1, cdrtesthost::ReadFault::Overstated);
    ASSERT_EQ(o.session->rewind(1), 1);
    EXPECT_EQ(o.src()->windowCount, 20480);
    EXPECT_EQ(o.src()->end, o.src()->buffer + 20480);
    const auto rows = allRows(o.picture());
    ASSERT_GE(rows.rows.size(), 4u);
    EXPECT_EQ(std::vector<Bytes>(rows.rows.begin(), rows.rows.begin() + 4), expectedRows(dib));
}

}  // namespace
}  // namespace cdrtest

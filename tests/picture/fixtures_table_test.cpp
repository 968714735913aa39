// Every drawing of the shared fixtures folder (CDR_FIXTURES) through every
// way the library takes bytes: the status, reason, description and picture
// its manifest gives, the same whatever way the bytes arrive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cdrpicture.hpp"
#include "manifest.h"

namespace {

using cdrpicture::Drawing;
using cdrpicture::Error;

using cdrfixtures::Row;

// testName() indexes its names by these values, so the order here and the order of kNames must
// stay the same.
enum class Way { Path, Descriptor, Memory, Seeking, SeekRefusedPastEnd, NoSeek };
const char* wayName(Way w) {
    switch (w) {
        case Way::Path: return "path";
        case Way::Descriptor: return "file descriptor";
        case Way::Memory: return "memory";
        case Way::Seeking: return "callbacks with seek";
        case Way::SeekRefusedPastEnd: return "callbacks whose seek refuses positions past the end";
        case Way::NoSeek: return "callbacks without seek";
    }
    return "?";
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Way.
// Failures then show the way's name in place of raw bytes.
void PrintTo(Way w, std::ostream* out) { *out << wayName(w); }

// A drawing's bytes and where the callbacks stand in them.
struct Bytes {
    std::vector<uint8_t> data;
    // May stand past the end of data after a seek; the read callback allows for that.
    size_t at = 0;
};

// The callbacks hold a reference to bytes, so bytes must outlive the Drawing returned. checkRow
// declares it before the drawing, which destroys it after. Only the ways that use callbacks need
// source; the others return from the switch before it is handed over.
std::unique_ptr<Drawing> open(Way way, const std::string& path, Bytes& bytes, Error* error) {
    const cdrpicture::Options options;
    cdrpicture::Source source;
    source.read = [&bytes](void* dest, size_t count) {
        // A position past the end leaves 0 bytes rather than a wrapped, huge difference. With 100
        // bytes and the position at 90, a read of 64 returns 10 and the next returns 0, which is
        // how the end is told.
        const size_t left = bytes.at < bytes.data.size() ? bytes.data.size() - bytes.at : 0;
        const size_t n = std::min(count, left);
        if (n > 0) std::memcpy(dest, bytes.data.data() + bytes.at, n);
        bytes.at += n;
        return static_cast<int64_t>(n);
    };
    switch (way) {
        case Way::Path: return Drawing::openPath(path, options, error);
        case Way::Descriptor: {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) ADD_FAILURE() << path << ": " << std::strerror(errno);
            return Drawing::openDescriptor(fd, options, error);
        }
        case Way::Memory: return Drawing::openMemory(bytes.data.data(), bytes.data.size(), options, error);
        case Way::Seeking:
            // Takes a position past the end and reports success, as lseek does on a file; the end
            // shows only when the next read returns 0.
            source.seek = [&bytes](int64_t position) {
                bytes.at = static_cast<size_t>(position);
                return true;
            };
            break;
        case Way::SeekRefusedPastEnd:
            source.seek = [&bytes](int64_t position) {
                // The end itself is a valid position: with 100 bytes, 100 is taken and 101
                // refused. A refusal leaves the position where it was.
                if (position < 0 || static_cast<uint64_t>(position) > bytes.data.size()) return false;
                bytes.at = static_cast<size_t>(position);
                return true;
            };
            break;
        // source.seek stays unset, which is what makes this source one that can only be read
        // forwards.
        case Way::NoSeek: break;
    }
    return Drawing::openSource(std::move(source), options, error);
}

// One string for the whole description lets two ways be compared at once and shows both in full on
// a mismatch. The palette goes in by its sizes, not its colours, and the inches to the stream's
// default of six significant digits.
std::string describe(const cdrpicture::Description& d) {
    std::ostringstream out;
    out << d.width << "x" << d.height << " top_down " << d.topDown << " bits " << d.storedBits << "/"
        << d.deliveredBits << " compression " << d.compression << " kind " << d.pixelKind << " row " << d.rowBytes
        << " palette " << d.paletteEntries << " [" << d.palette.size() << "] header at " << d.headerOffset
        << " pixels at " << d.pixelDataOffset << " inches " << d.widthInches << "x" << d.heightInches;
    return out.str();
}

// The outcome of one drawing one way, checked against its manifest row and
// (for the description) against the first way's.
void checkRow(const std::string& dir, const Row& row, Way way, std::string* description) {
    const std::string path = dir + "/" + row.name + ".cdr";
    Bytes bytes{cdrfixtures::readBytes(path)};
    Error error;
    std::unique_ptr<Drawing> drawing = open(way, path, bytes, &error);
    if (!row.opens()) {
        EXPECT_EQ(drawing, nullptr) << "opened";
        EXPECT_EQ(error.status, row.status);
        EXPECT_EQ(error.message, row.message);
        return;
    }
    ASSERT_NE(drawing, nullptr) << "not opened: " << error.message;
    const cdrpicture::Description& d = drawing->description();
    EXPECT_EQ(d.width, row.width);
    EXPECT_EQ(d.height, row.height);
    EXPECT_EQ(d.topDown, row.topDown);
    if (description->empty()) {
        *description = describe(d);
    } else {
        EXPECT_EQ(describe(d), *description) << "described otherwise than the first way";
    }

    const std::string ppm = dir + "/" + row.name + ".ppm";
    const Error verdict = drawing->deliverable();
    const size_t stride = 3 * static_cast<size_t>(std::max(d.width, 1));
    if (!row.delivered()) {
        EXPECT_FALSE(std::ifstream(ppm).good()) << ppm << " exists for a picture not delivered";
        EXPECT_EQ(verdict.status, row.status) << "as deliverable() says";
        EXPECT_EQ(verdict.message, row.message) << "as deliverable() says";
        // The refusal comes before any row is placed, so one row's room
        // does; a library that would deliver is not asked to.
        ASSERT_TRUE(verdict.failed()) << "deliverable() would have the picture read";
        std::vector<uint8_t> oneRow(stride);
        const Error outcome = drawing->readPicture(CDRP_FORM_RGB8, oneRow.data(), stride);
        EXPECT_EQ(outcome.status, row.status) << "as readPicture says";
        EXPECT_EQ(outcome.message, row.message) << "as readPicture says";
        EXPECT_EQ(drawing->verify().status, row.status) << "as verify says";
        bool exact = true;
        EXPECT_EQ(drawing->bytesForRows(&exact), 0) << "rows that are not delivered need no bytes";
        return;
    }
    int64_t ppmWidth = 0, ppmHeight = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(cdrfixtures::readPpm(ppm, &ppmWidth, &ppmHeight, &expected)) << ppm << " is no P6 picture";
    ASSERT_EQ(ppmWidth, row.width);
    ASSERT_EQ(ppmHeight, row.height);
    EXPECT_FALSE(verdict.failed()) << "deliverable() says: " << verdict.message;
    std::vector<uint8_t> picture(expected.size());
    const Error outcome = drawing->readPicture(CDRP_FORM_RGB8, picture.data(), stride);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.message, row.message);
    EXPECT_EQ(outcome.rowsArrived, row.rowsArrived);
    EXPECT_TRUE(picture == expected) << "the picture differs from " << ppm;

    // Verifying reads the same rows to the same outcome.
    const Error verified = drawing->verify();
    EXPECT_EQ(verified.status, row.status) << "as verify says";
    EXPECT_EQ(verified.message, row.message) << "as verify says";
    EXPECT_EQ(verified.rowsArrived, row.rowsArrived) << "as verify says";

    // Bands for a caller that takes no partial picture: whole bands of the
    // picture up to the one the rows stop in, which ends them with the outcome.
    std::vector<uint8_t> placed(expected.size(), 0xEE);
    cdrp_band band{};
    Error ended;
    int bands = 0;
    int r = 0;
    const int32_t bandRows = 3;
    int64_t given = 0;
    // The next band's top is known ahead, so each goes straight to its place.
    for (;;) {
        const int64_t top = row.height - given - std::min<int64_t>(bandRows, row.height - given);
        uint8_t* dest = placed.data() + static_cast<size_t>(std::max<int64_t>(top, 0)) * stride;
        if ((r = drawing->nextBand(CDRP_FORM_RGB8, dest, stride, bandRows, &band, &ended)) != 1) break;
        EXPECT_EQ(band.top, top);
        given += band.rows;
        ++bands;
    }
    EXPECT_EQ(r, 0) << ended.message;
    EXPECT_EQ(ended.status, row.status) << "as nextBand says";
    EXPECT_EQ(ended.rowsArrived, row.rowsArrived) << "as nextBand says";
    if (row.status == CDRP_OK) {
        EXPECT_TRUE(placed == expected) << "the bands differ from " << ppm;
    } else {
        // The band the rows stopped in and every band after it are left out.
        EXPECT_EQ(bands, row.rowsArrived / bandRows);
    }

    // A file that holds fewer bytes than its stored rows need ends early;
    // run-length rows give the most they can take.
    bool exact = false;
    const int64_t needed = drawing->bytesForRows(&exact);
    EXPECT_GT(needed, d.pixelDataOffset);
    const bool cut = static_cast<int64_t>(bytes.data.size()) < needed;
    if (exact) {
        EXPECT_EQ(cut, row.status == CDRP_ENDED_EARLY) << "holds " << bytes.data.size() << " of " << needed;
    } else if (!cut) {
        EXPECT_NE(row.status, CDRP_ENDED_EARLY) << "holds the most its run-length rows take, yet they end early";
    }
}

class FixturesTable : public ::testing::TestWithParam<Way> {};

TEST_P(FixturesTable, EveryDrawingAsItsManifestSays) {
    const char* dir = std::getenv("CDR_FIXTURES");
    if (dir == nullptr || *dir == 0) GTEST_SKIP() << "CDR_FIXTURES is not set (ctest sets it to the folder cdr_fixtures writes)";
    std::string problem;
    const std::vector<Row> rows = cdrfixtures::readManifest(dir, &problem);
    ASSERT_EQ(problem, "");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name + " through " + wayName(GetParam()));
        // Each way is compared with the path's description.
        std::string description;
        Error ignored;
        if (GetParam() != Way::Path && row.opens()) {
            std::unique_ptr<Drawing> byPath = Drawing::openPath(std::string(dir) + "/" + row.name + ".cdr", {}, &ignored);
            if (byPath) description = describe(byPath->description());
        }
        checkRow(dir, row, GetParam(), &description);
    }
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, so the spaced names
// of wayName() cannot serve here.
std::string testName(const ::testing::TestParamInfo<Way>& info) {
    static const char* const kNames[] = {"Path", "Descriptor", "Memory", "Seeking", "SeekRefusedPastEnd", "NoSeek"};
    return kNames[static_cast<int>(info.param)];
}

// A new Way must be added to this list to be run at all, as well as to wayName() and kNames.
INSTANTIATE_TEST_SUITE_P(EveryWay, FixturesTable,
                         ::testing::Values(Way::Path, Way::Descriptor, Way::Memory, Way::Seeking,
                                           Way::SeekRefusedPastEnd, Way::NoSeek),
                         testName);

}  // namespace

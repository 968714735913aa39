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

namespace {

using cdrpicture::Drawing;
using cdrpicture::Error;

// Every column stays text, in the manifest's order, because manifest() fills the fields by
// position. Numbers are compared by turning the library's value into text, so "37" matches and
// "037" does not. A width of "-" marks a drawing that must not open at all.
struct Row {
    std::string name, status, width, height, topDown, rowsArrived, message;
};

// getline gives no field for the nothing after a final tab, so that one is added by hand: "a\tb\t"
// yields a and b from the loop, then an empty third. Without it a row with an empty message would
// come out one field short and manifest() would reject it. An empty line yields no fields.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

// A file that cannot be opened gives an empty vector and no failure here; the callers notice it by
// what they then do with no bytes.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The manifest's rows; fails the test when its first line is not the
// column names.
std::vector<Row> manifest(const std::string& dir) {
    std::ifstream in(dir + "/manifest.tsv");
    std::string line;
    std::vector<Row> rows;
    if (!std::getline(in, line)) {
        ADD_FAILURE() << "no manifest.tsv in " << dir;
        return rows;
    }
    // ASSERT_EQ needs a function returning void, so a wrong first line is recorded as a failure
    // and the rows below it are still read.
    EXPECT_EQ(line, "name\tstatus\twidth\theight\ttop_down\trows_arrived\tmessage");
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line);
        // A malformed line fails the test but costs only itself; the rows after it are still
        // checked.
        if (f.size() != 7) {
            ADD_FAILURE() << "manifest line of " << f.size() << " fields: " << line;
            continue;
        }
        rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6]});
    }
    return rows;
}

// A P6 picture's size and pixels; false when the file is not one.
bool readPpm(const std::string& path, int64_t* width, int64_t* height, std::vector<uint8_t>* rgb) {
    const std::vector<uint8_t> bytes = fileBytes(path);
    // The text header is parsed from a copy of at most 64 bytes, so the pixels are not all copied
    // into the stream. The min keeps the end iterator inside a shorter file.
    std::string head(bytes.begin(), bytes.begin() + static_cast<long>(std::min<size_t>(bytes.size(), 64)));
    std::istringstream in(head);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> *width >> *height >> maxValue) || magic != "P6" || maxValue != 255) return false;
    // Exactly one separator byte follows the maximum value, and the pixels start right after it.
    // Skipping whitespace instead would swallow pixels whose value happens to be a space or
    // newline. For "P6\n2 1\n255\n" tellg gives 10 and the pixels start at 11.
    const size_t start = static_cast<size_t>(in.tellg()) + 1;
    rgb->assign(bytes.begin() + static_cast<long>(std::min(start, bytes.size())), bytes.end());
    // Equality refuses both a file cut short and one with bytes left over. A 2 x 1 picture must
    // leave exactly 6.
    return rgb->size() == static_cast<size_t>(*width * *height * 3);
}

// The names are spelled as the manifest spells them, since checkRow compares statuses as text. A
// status without a case here becomes "?", so it shows up as a mismatch.
const char* statusName(int status) {
    switch (status) {
        case CDRP_OK: return "CDRP_OK";
        case CDRP_ENDED_EARLY: return "CDRP_ENDED_EARLY";
        case CDRP_RUN_LENGTH_JUMP: return "CDRP_RUN_LENGTH_JUMP";
        case CDRP_NO_PREVIEW: return "CDRP_NO_PREVIEW";
        case CDRP_HEADER_CUT_SHORT: return "CDRP_HEADER_CUT_SHORT";
        case CDRP_NOT_A_BITMAP: return "CDRP_NOT_A_BITMAP";
        case CDRP_FORM_NOT_TAKEN: return "CDRP_FORM_NOT_TAKEN";
        case CDRP_TOO_WIDE: return "CDRP_TOO_WIDE";
        case CDRP_DAMAGED: return "CDRP_DAMAGED";
        case CDRP_NO_PIXELS: return "CDRP_NO_PIXELS";
        case CDRP_TOP_DOWN: return "CDRP_TOP_DOWN";
        case CDRP_READ_FAILED: return "CDRP_READ_FAILED";
        case CDRP_NO_MEMORY: return "CDRP_NO_MEMORY";
        case CDRP_BAD_ARGUMENT: return "CDRP_BAD_ARGUMENT";
        case CDRP_TOO_SHORT: return "CDRP_TOO_SHORT";
        case CDRP_NOT_RIFF: return "CDRP_NOT_RIFF";
        case CDRP_OTHER_RIFF: return "CDRP_OTHER_RIFF";
        case CDRP_TOO_LARGE: return "CDRP_TOO_LARGE";
    }
    return "?";
}

// The statuses that come with a picture to compare. The two besides CDRP_OK still fill the whole
// buffer, which must equal the .ppm; any other status must be refused before a row is placed.
bool delivers(const std::string& status) {
    return status == "CDRP_OK" || status == "CDRP_ENDED_EARLY" || status == "CDRP_RUN_LENGTH_JUMP";
}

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
    Bytes bytes{fileBytes(path)};
    Error error;
    std::unique_ptr<Drawing> drawing = open(way, path, bytes, &error);
    // With no drawing to ask, the status and message come from the error that opening filled in.
    if (row.width == "-") {
        EXPECT_EQ(drawing, nullptr) << "opened";
        EXPECT_STREQ(statusName(error.status), row.status.c_str());
        EXPECT_EQ(error.message, row.message);
        return;
    }
    // A fatal failure leaves checkRow alone; the caller's loop goes on with the next row.
    ASSERT_NE(drawing, nullptr) << "not opened: " << error.message;
    const cdrpicture::Description& d = drawing->description();
    EXPECT_EQ(std::to_string(d.width), row.width);
    EXPECT_EQ(std::to_string(d.height), row.height);
    EXPECT_EQ(d.topDown ? "1" : "0", row.topDown);
    // The string is both input and output: the caller passes the description to match, or an empty
    // one to have this way's stored.
    if (description->empty()) {
        *description = describe(d);
    } else {
        EXPECT_EQ(describe(d), *description) << "described otherwise than the first way";
    }

    const std::string ppm = dir + "/" + row.name + ".ppm";
    const Error verdict = drawing->deliverable();
    // Rows are packed without padding, as in a P6 file, so the buffers can be compared whole: 13
    // pixels take 39 bytes. The max keeps a width of 0 from giving an empty buffer and a negative
    // one from turning into a huge stride.
    const size_t stride = 3 * static_cast<size_t>(std::max(d.width, 1));
    if (!delivers(row.status)) {
        // A .ppm beside a refused drawing would mean that the manifest and the folder disagree.
        EXPECT_FALSE(std::ifstream(ppm).good()) << ppm << " exists for a picture not delivered";
        EXPECT_STREQ(statusName(verdict.status), row.status.c_str()) << "as deliverable() says";
        EXPECT_EQ(verdict.message, row.message) << "as deliverable() says";
        // The refusal comes before any row is placed, so one row's room
        // does; a library that would deliver is not asked to.
        ASSERT_TRUE(verdict.failed()) << "deliverable() would have the picture read";
        std::vector<uint8_t> oneRow(stride);
        const Error outcome = drawing->readPicture(CDRP_FORM_RGB8, oneRow.data(), stride);
        EXPECT_STREQ(statusName(outcome.status), row.status.c_str()) << "as readPicture says";
        EXPECT_EQ(outcome.message, row.message) << "as readPicture says";
        return;
    }
    int64_t ppmWidth = 0, ppmHeight = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(readPpm(ppm, &ppmWidth, &ppmHeight, &expected)) << ppm << " is no P6 picture";
    ASSERT_EQ(std::to_string(ppmWidth), row.width);
    ASSERT_EQ(std::to_string(ppmHeight), row.height);
    // Asked before any pixels are read, so a picture whose rows later stop early must pass here
    // too; its status is expected from readPicture.
    EXPECT_FALSE(verdict.failed()) << "deliverable() says: " << verdict.message;
    std::vector<uint8_t> picture(expected.size());
    const Error outcome = drawing->readPicture(CDRP_FORM_RGB8, picture.data(), stride);
    EXPECT_STREQ(statusName(outcome.status), row.status.c_str());
    EXPECT_EQ(outcome.message, row.message);
    EXPECT_EQ(std::to_string(outcome.rowsArrived), row.rowsArrived);
    // Comparing inside EXPECT_TRUE keeps the pixel values out of the failure message, which names
    // the reference file instead.
    EXPECT_TRUE(picture == expected) << "the picture differs from " << ppm;
}

class FixturesTable : public ::testing::TestWithParam<Way> {};

TEST_P(FixturesTable, EveryDrawingAsItsManifestSays) {
    const char* dir = std::getenv("CDR_FIXTURES");
    if (dir == nullptr || *dir == 0) GTEST_SKIP() << "CDR_FIXTURES is not set (ctest sets it to the folder cdr_fixtures writes)";
    const std::vector<Row> rows = manifest(dir);
    // Without this, a manifest holding no rows would pass with nothing checked.
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name + " through " + wayName(GetParam()));
        // Each way is compared with the path's description.
        std::string description;
        Error ignored;
        // The path's description is made afresh for each row, so a way can be run alone. If the
        // path does not open, the string stays empty and checkRow has just the manifest to check
        // against; the Path run reports that failure itself.
        if (GetParam() != Way::Path && row.width != "-") {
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

// The thumbnailer form "cdrpreview --size N IN OUT" as thumbnail factories
// call it: OUT may have no extension, may exist already and be held open by
// the caller, and gets a whole picture or nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "expected.h"
#include "tool_run.h"

namespace clitest {
namespace {

struct Caller {
    const char* name;
    const char* output;   // as the caller names it
    bool exists;          // made (empty) before the tool runs
    bool heldOpen;        // and read back through a descriptor opened before
};

// GNOME's factory in its sandbox, without it, tumbler, and scripts.
const Caller kCallers[] = {
    {"sandboxed factory", "gnome-desktop-thumbnailer.png", false, false},
    {"unsandboxed factory", ".gnome_desktop_thumbnail.Xy12Zq", true, false},
    {"tumbler", "tumbler-Qw34Er.png", true, true},
    {"script, new file without extension", "thumb", false, false},
    {"script, old thumbnail", "old.png", true, false},
};

// What the caller reads at its output: through the descriptor it held, or
// by name.
Bytes readBack(int held, const std::string& path) {
    if (held < 0) return readFile(path);
    Bytes bytes;
    uint8_t buffer[4096];
    ssize_t got;
    ::lseek(held, 0, SEEK_SET);
    while ((got = ::read(held, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    return bytes;
}

int prepareOutput(const Caller& c, const TempFolder& folder) {
    if (!c.exists) return -1;
    folder.write(c.output, Bytes{});
    return c.heldOpen ? ::open((folder / c.output).c_str(), O_RDONLY) : -1;
}

TEST(ThumbnailForm, EveryCallerGetsTheThumbnailAtItsOutput) {
    for (const Caller& c : kCallers) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("in.cdr", readFile(CDR_SAMPLE));
        const int held = prepareOutput(c, folder);
        struct stat before {};
        ::stat((folder / c.output).c_str(), &before);

        const ToolRun run = runTool({"--size", "64", "in.cdr", c.output}, folder.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Bytes png = readBack(held, folder / c.output);
        if (held >= 0) ::close(held);
        ASSERT_GE(png.size(), 8u);
        EXPECT_EQ(png[1], 'P');
        EXPECT_EQ(png[2], 'N');
        EXPECT_EQ(png[3], 'G');
        const Picture p = readPicture(folder / c.output);
        EXPECT_EQ(p.width, 64);
        EXPECT_EQ(p.height, 48);
        if (c.exists) {
            struct stat after {};
            ::stat((folder / c.output).c_str(), &after);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the existing output was replaced, not written";
        }
        // Nothing beside it: no in.png, no temporary file.
        std::vector<std::string> want{"in.cdr", c.output};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(folder.entries(), want);
    }
}

struct Unthumbnailable {
    const char* name;
    Bytes drawing;
    const char* reason;
};

std::vector<Unthumbnailable> unthumbnailable() {
    Bytes cut = readFile(CDR_SAMPLE);
    cut.resize(40000);
    cdrtest::Dib wide = cdrtest::patternPicture(cdrtest::Form::Pal8, 4, 4);
    wide.bitCount = 32;
    Bytes rleCut = formDrawing(cdrtest::Form::Rle8, 40, 30);
    const size_t rowsStart = 34 + 40 + 256 * 4;  // the start, the header and the palette
    rleCut.resize(rowsStart + (rleCut.size() - rowsStart) / 2);
    return {
        {"cut short", cut, "its preview ends early: 121 of 240 rows arrived; no thumbnail written"},
        {"run-length rows cut short", rleCut, "its preview ends early"},
        {"refused", cdrtest::cdrFile(wide), "32 bits per pixel"},
        {"not a drawing", Bytes(300, 'x'), "not a CDR drawing"},
    };
}

// Tumbler keeps whatever is at its output as the thumbnail, exit status or
// not: a drawing that cannot be thumbnailed leaves the output as it was.
TEST(ThumbnailForm, LeavesNothingAtTheOutputOnFailure) {
    for (const Unthumbnailable& u : unthumbnailable()) {
        for (const Caller& c : kCallers) {
            SCOPED_TRACE(std::string(u.name) + ", " + c.name);
            TempFolder folder;
            folder.write("in.cdr", u.drawing);
            const int held = prepareOutput(c, folder);
            const ToolRun run = runTool({"--size", "64", "in.cdr", c.output}, folder.path());
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(contains(run.err, "cdrpreview: in.cdr: ")) << run.err;
            EXPECT_TRUE(contains(run.err, u.reason)) << run.err;
            if (c.exists) {
                EXPECT_EQ(readBack(held, folder / c.output), Bytes{});
                EXPECT_EQ(folder.entries().size(), 2u);
            } else {
                EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.cdr"});
            }
            if (held >= 0) ::close(held);
        }
    }
}

// Any name is the output, except a drawing's: one named *.cdr is a second
// input, as before; one with another name is refused, not overwritten.
TEST(ThumbnailForm, NeverWritesOverADrawing) {
    TempFolder folder;
    const Bytes sample = readFile(CDR_SAMPLE);
    folder.write("in.cdr", sample);
    folder.write("second.CDR", sample);
    folder.write("untitled", sample);

    const ToolRun two = runTool({"-q", "--size", "32", "in.cdr", "second.CDR"}, folder.path());
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(readPicture(folder / "second.png").width, 32);

    const ToolRun refused = runTool({"--size", "32", "in.cdr", "untitled"}, folder.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "cdrpreview: in.cdr: its thumbnail untitled would overwrite a drawing (name drawings *.cdr)\n");
    EXPECT_EQ(readFile(folder / "untitled"), sample);
}

}  // namespace
}  // namespace clitest

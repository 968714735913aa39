// Every failure names its real cause, once: the folder that cannot be
// made (not each picture that would have gone into it), a drawing given
// twice, a thumbnailer OUT that is a drawing or the input itself (refused,
// nothing written), a drawing cut inside its stored rows (told by --info
// and --json from the file's size, without reading a row), and the picture
// library's status in each --json error.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "expected.h"
#include "tool_run.h"

namespace clitest {
namespace {

// One row of the table below: what to prepare, how to run the tool, and what must be left
// afterwards. The loop at the end of the test treats all rows alike, so a new failure needs only a
// new row.
struct Cause {
    const char* name;
    // May be nullptr when good.cdr alone is enough; the loop tests for that, since calling an
    // empty std::function throws.
    std::function<void(const TempFolder&)> setUp;  // beside good.cdr, the sample
    std::vector<std::string> args;
    bool ordinaryUser;  // for folders that permissions close (root may write anywhere)
    int status;
    // Compared as a whole, which is what proves that a cause is named once: a second line for the
    // same folder would fail.
    std::string err;     // the whole of standard error
    // Only the end is compared, so a --json row can state the fields it is about without repeating
    // the width, the palette and the others before them.
    std::string outEnd;  // how standard output ends; empty: nothing on it
    // Folders are listed as well as files, in sorted order, because the comparison depends on the
    // order.
    std::vector<std::string> entries;  // what the folder holds afterwards
};

// Four drawings on two levels, in three folders. The count matters: the summary line expected for
// the unmakeable folder says "4 failed".
void tree(const TempFolder& folder) {
    const Bytes drawing = readFile(CDR_SAMPLE);
    for (const char* name : {"tree/a/x.cdr", "tree/a/y.cdr", "tree/b/z.cdr", "tree/w.cdr"}) folder.write(name, drawing);
}

// Mode 0555 lets the folder be listed and entered, but nothing be created in it. Root is not held
// by that, so cases using it set ordinaryUser. The loop gives the folder write permission again at
// the end of a case.
void readOnlyFolder(const TempFolder& folder) {
    ::mkdir((folder / "ro").c_str(), 0555);
    ::chmod((folder / "ro").c_str(), 0555);  // whatever the umask
}

// The sample cut inside its rows: 40000 of the 77898 bytes they need.
void cutSample(const TempFolder& folder) {
    // The rows need 1098 + 320 x 240 = 77898 bytes. At 40000 the header and palette are whole and
    // 121 rows are complete, with the next one begun, so the description can still be given in
    // full.
    Bytes cut = readFile(CDR_SAMPLE);
    cut.resize(40000);
    folder.write("cut.cdr", cut);
}

// What tree() leaves behind, its folders included; keep the two in step.
const std::vector<std::string> kTree = {"tree", "tree/a", "tree/a/x.cdr", "tree/a/y.cdr", "tree/b", "tree/b/z.cdr",
                                        "tree/w.cdr"};

// Takes the names by value, so kTree itself stays as it is, and sorts the joined list, so callers
// may add names in whatever order reads best.
std::vector<std::string> with(std::vector<std::string> names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FailureCauses, EachFailureNamesItsCauseOnce) {
    // Starts after the file name, so that the row can put its own name in front. The inches are
    // pixels at 96 to the inch: 320 / 96 = 3.333 and 240 / 96 = 2.5.
    const std::string sampleInfo =
        ": 320 x 240 pixels (3.333 x 2.500 in), 8 bits per pixel, no compression, palette indices (pixel kind 1), "
        "256 palette entries, header at byte 34, pixels at byte 1098";
    const std::vector<Cause> causes = {
        {"a folder that cannot be made", readOnlyFolder, {"-o", "ro/newdir/", "good.cdr"}, true, 1,
         "cdrpreview: cannot make folder ro/newdir: Permission denied\n", "", {"good.cdr", "ro"}},
        {"a folder that cannot be made, for every drawing below it",
         [](const TempFolder& f) {
             // All four drawings need the one folder that cannot be made, and three jobs may meet
             // the failure at once. The message is still expected a single time, while the summary
             // counts every drawing.
             readOnlyFolder(f);
             tree(f);
         },
         {"-r", "-j", "3", "-o", "ro/out", "tree"}, true, 1,
         "cdrpreview: cannot make folder ro/out: Permission denied\ncdrpreview: 0 converted, 4 failed\n", "",
         with(kTree, {"good.cdr", "ro"})},
        {"a file where a mirrored folder goes",
         [](const TempFolder& f) {
             // A plain file sits where the folder for tree/a should go. Only x.cdr and y.cdr are
             // lost to it: z.png and w.png must still be written, as the expected entries show.
             tree(f);
             f.write("out/a", Bytes{'x'});
         },
         {"-q", "-r", "-o", "out", "tree"}, false, 1, "cdrpreview: cannot make folder out/a: File exists\n", "",
         with(kTree, {"good.cdr", "out", "out/a", "out/b", "out/b/z.png", "out/w.png"})},
        {"a drawing given twice", nullptr, {"-q", "good.cdr", "good.cdr"}, false, 1,
         "cdrpreview: good.cdr is given twice\n", "", {"good.cdr", "good.png"}},
        {"a drawing given twice by two names", nullptr, {"-q", "-o", "out/", "good.cdr", "./good.cdr"}, false, 1,
         "cdrpreview: ./good.cdr is given twice (as good.cdr)\n", "", {"good.cdr", "out", "out/good.png"}},
        {"a thumbnail OUT that is the input", nullptr, {"--size", "64", "good.cdr", "good.cdr"}, false, 1,
         "cdrpreview: good.cdr: its thumbnail good.cdr would overwrite the drawing itself\n", "", {"good.cdr"}},
        {"a thumbnail OUT that is the input by another name",
         [](const TempFolder& f) { ::link((f / "good.cdr").c_str(), (f / "thumb").c_str()); },
         {"--size", "64", "good.cdr", "thumb"}, false, 1,
         "cdrpreview: good.cdr: its thumbnail thumb would overwrite the drawing itself\n", "", {"good.cdr", "thumb"}},
        {"a thumbnail OUT that is another drawing",
         [](const TempFolder& f) { f.write("untitled", readFile(CDR_SAMPLE)); }, {"--size", "64", "good.cdr", "untitled"},
         false, 1, "cdrpreview: good.cdr: its thumbnail untitled would overwrite a drawing (name drawings *.cdr)\n", "",
         {"good.cdr", "untitled"}},
        {"a picture over the pixel limit",
         [](const TempFolder& f) {
             // 400 million pixels against a limit of 89478485. At 1 bit each the rows would need
             // 50 million bytes and only 64 are there, so the expected message also shows that the
             // size is judged before missing rows are reported.
             cdrtest::Dib dib;
             dib.width = 20000;
             dib.height = 20000;
             dib.bitCount = 1;
             dib.between = cdrtest::storedPalette(2);
             dib.pixels.assign(64, 0x5A);
             f.write("big.cdr", cdrtest::cdrFile(dib, false));
         },
         {"big.cdr"}, false, 1,
         "cdrpreview: big.cdr: its preview is larger than this application takes (20000 x 20000 pixels; the limit is "
         "89478485 pixels); raise the limit with --max-pixels N (or none)\n",
         "", {"big.cdr", "good.cdr"}},
        // Cut inside its stored rows: described all the same, saying so.
        {"--info on a drawing cut inside its stored rows",
         cutSample,
         {"--info", "cut.cdr"}, false, 0, "",
         "cut.cdr" + sampleInfo + ", cut short inside its rows (the file holds 40000 of the 77898 bytes they need)\n",
         {"cut.cdr", "good.cdr"}},
        {"--json on a drawing cut inside its stored rows",
         cutSample,
         {"--json", "cut.cdr"}, false, 0, "",
         R"("pixelDataOffset":1098,"fileSize":40000,"bytesForRows":77898,"bytesForRowsExact":true,"cutInRows":true})"
         "\n",
         {"cut.cdr", "good.cdr"}},
        {"--json on a whole drawing", nullptr, {"--json", "good.cdr"}, false, 0, "",
         R"("fileSize":77970,"bytesForRows":77898,"bytesForRowsExact":true,"cutInRows":false})"
         "\n",
         {"good.cdr"}},
        // Errors in JSON carry the library's status besides the reason.
        {"--json on a file that is not a drawing", [](const TempFolder& f) { f.write("text.cdr", Bytes(300, 'x')); },
         {"--json", "text.cdr"}, false, 1, "cdrpreview: text.cdr: not a CDR drawing: it is not a RIFF file\n",
         R"({"file":"text.cdr","error":"not a CDR drawing: it is not a RIFF file","status":"NOT_RIFF"})"
         "\n",
         {"good.cdr", "text.cdr"}},
        {"--json on a file that is not there", nullptr, {"--json", "gone.cdr"}, false, 1,
         "cdrpreview: gone.cdr: cannot read it: No such file or directory\n",
         R"({"file":"gone.cdr","error":"cannot read it: No such file or directory","status":"READ_FAILED"})"
         "\n",
         {"good.cdr"}},
        {"--json on a folder", [](const TempFolder& f) { ::mkdir((f / "sub").c_str(), 0755); }, {"--json", "sub"},
         false, 1, "cdrpreview: sub: it is a folder (use -r to convert the drawings in it)\n",
         R"x({"file":"sub","error":"it is a folder (use -r to convert the drawings in it)","status":"READ_FAILED"})x"
         "\n",
         {"good.cdr", "sub"}},
        {"--json on a folder without drawings", [](const TempFolder& f) { ::mkdir((f / "sub").c_str(), 0755); },
         {"--json", "-r", "sub"}, false, 1, "cdrpreview: sub: no drawings (*.cdr) in this folder\n",
         R"x({"file":"sub","error":"no drawings (*.cdr) in this folder","status":null})x"
         "\n",
         {"good.cdr", "sub"}},
    };
    for (const Cause& c : causes) {
        SCOPED_TRACE(c.name);
        // Skips this row alone and prints the reason. GTEST_SKIP would leave the whole test and
        // drop the rows after it.
        if (c.ordinaryUser) {
            std::string why;
            if (!canRunAsOrdinaryUser(&why)) {
                std::printf("%s: skipped: %s\n", c.name, why.c_str());
                continue;
            }
        }
        // A fresh folder for each case, opened to every user because the tool may run as an
        // ordinary user who does not own it. Without that, a case could fail on this folder's
        // permissions instead of those of ro.
        TempFolder folder;
        ::chmod(folder.path().c_str(), 0777);
        folder.write("good.cdr", readFile(CDR_SAMPLE));
        // Runs after good.cdr is written, since a case may build on it: one makes a hard link to
        // it.
        if (c.setUp) c.setUp(folder);
        Launch launch;
        launch.ordinaryUser = c.ordinaryUser;
        const ToolRun run = runTool(c.args, folder.path(), launch);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        if (c.outEnd.empty()) {
            EXPECT_EQ(run.out, "");
        } else {
            // The length is tested first: with output shorter than the expected end, the unsigned
            // subtraction would wrap round and compare would throw instead of reporting a failed
            // check.
            EXPECT_TRUE(run.out.size() >= c.outEnd.size() &&
                        run.out.compare(run.out.size() - c.outEnd.size(), c.outEnd.size(), c.outEnd) == 0)
                << run.out;
        }
        EXPECT_EQ(folder.entries(), c.entries);
        // The listing above shows names only, so the input's content is compared too. It matters
        // most for the thumbnail cases: thumb is a hard link to good.cdr, and writing into it in
        // place would change the drawing while the names stayed right.
        EXPECT_EQ(readFile(folder / "good.cdr"), readFile(CDR_SAMPLE));
        ::chmod((folder / "ro").c_str(), 0755);  // so that the folder can be removed
    }
}

}  // namespace
}  // namespace clitest

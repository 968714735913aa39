// Many files at once: the right outputs, one clear message a failed file,
// the right exit status, and nothing stray left behind.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "expected.h"
#include "tool_run.h"

namespace clitest {
namespace {

using cdrtest::Form;

// Takes a well-formed 24-bit picture and changes just the two header fields, so the reader has the
// form itself to refuse and nothing else in the header was altered.
cdrtest::Bytes unsupportedForm(uint16_t bits, uint32_t compression) {
    cdrtest::Dib dib = cdrtest::patternPicture(Form::Rgb24, 8, 4);
    dib.bitCount = bits;
    dib.compression = compression;
    return cdrtest::cdrFile(dib);
}

TEST(Batch, GoodAndBadFilesInParallel) {
    TempFolder folder;
    const cdrtest::Bytes good1 = formDrawing(Form::Pal8, 50, 40);
    const cdrtest::Bytes good2 = formDrawing(Form::Rle4, 33, 21);
    const cdrtest::Bytes good3 = formDrawing(Form::Rgb565, 17, 9);
    cdrtest::Bytes cut = cdrtest::cdrFile(cdrtest::patternPicture(Form::Rgb24, 10, 10), false);
    // Keeps 202 bytes: 74 ahead of the rows and 128 of rows. A row is 10 pixels of 3 bytes, 30,
    // padded to 32, so the cut falls exactly between the fourth and fifth rows.
    cut.resize(34 + 40 + 4 * 32);  // four of ten rows of 32 bytes
    folder.write("good1.cdr", good1);
    folder.write("good2.cdr", good2);
    folder.write("good3.cdr", good3);
    folder.write("cut.cdr", cut);
    folder.write("text.cdr", cdrtest::Bytes(300, 'a'));
    folder.write("deep.cdr", unsupportedForm(32, 0));
    folder.write("jpeg.cdr", unsupportedForm(24, 4));
    // A good drawing inside a folder that is given without -r: the folder must be refused, and no
    // sub/inner.png may appear in the listing below.
    folder.write("sub/inner.cdr", good1);

    // Nine arguments, which the summary must account for: three converted and six failed. The
    // partly written cut.cdr counts among the failed, and one failure is enough for status 1.
    const ToolRun run = runTool({"-j", "4", "good1.cdr", "text.cdr", "good2.cdr", "deep.cdr", "cut.cdr", "missing.cdr",
                             "jpeg.cdr", "good3.cdr", "sub"},
                            folder.path());
    EXPECT_EQ(run.status, 1);
    // Compares the whole list in order. The messages must follow the order of the arguments,
    // although four workers may finish their files in another order.
    EXPECT_EQ(run.errLines(),
              (std::vector<std::string>{
                  "cdrpreview: text.cdr: not a CDR drawing: it is not a RIFF file",
                  "cdrpreview: deep.cdr: its preview is stored in a form this reader does not take (32 bits per pixel, "
                  "no compression)",
                  "cdrpreview: cut.cdr: its preview ends early: 4 of 10 rows arrived; they are written to cut.png, "
                  "the rest left blank",
                  "cdrpreview: missing.cdr: cannot read it: No such file or directory",
                  "cdrpreview: jpeg.cdr: its preview is stored in a form this reader does not take (24 bits per pixel, "
                  "JPEG)",
                  "cdrpreview: sub: it is a folder (use -r to convert the drawings in it)",
                  "cdrpreview: 3 converted, 6 failed (1 of them written in part)",
              }));
    // The complete listing shows three things at once: pictures land beside their drawings, the
    // partial cut.png is kept, and the refused files leave neither a picture nor a temporary file.
    EXPECT_EQ(folder.entries(),
              (std::vector<std::string>{"cut.cdr", "cut.png", "deep.cdr", "good1.cdr", "good1.png", "good2.cdr",
                                        "good2.png", "good3.cdr", "good3.png", "jpeg.cdr", "sub", "sub/inner.cdr",
                                        "text.cdr"}));
    EXPECT_EQ(readPng(folder / "good1.png").rgb, expectedPicture(good1).rgb);
    EXPECT_EQ(readPng(folder / "good2.png").rgb, expectedPicture(good2).rgb);
    EXPECT_EQ(readPng(folder / "good3.png").rgb, expectedPicture(good3).rgb);

    // All good: status 0, quiet means no summary.
    const ToolRun good = runTool({"-q", "-j", "4", "-f", "bmp", "good1.cdr", "good2.cdr", "good3.cdr"}, folder.path());
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.err, "");
}

TEST(Batch, FoldersWalkedIntoAnOutputFolder) {
    TempFolder folder;
    folder.write("in/a.cdr", formDrawing(Form::Pal4));
    // The capital extension must still count as a drawing, and its subfolder must be repeated
    // below the output folder, as out/deeper/b.png. notes.txt is to be passed over without
    // counting as a failure, hence 0 failed.
    folder.write("in/deeper/b.CDR", formDrawing(Form::Rle8));
    folder.write("in/notes.txt", cdrtest::Bytes{'x'});
    const ToolRun run = runTool({"-r", "-j", "2", "-o", "out", "in"}, folder.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "cdrpreview: 2 converted, 0 failed\n");
    EXPECT_EQ(readPng(folder / "out/a.png").rgb, expectedPicture(formDrawing(Form::Pal4)).rgb);
    EXPECT_EQ(readPng(folder / "out/deeper/b.png").rgb, expectedPicture(formDrawing(Form::Rle8)).rgb);

    // The first run left only pictures in out, so this walk finds nothing to convert. That is an
    // error with status 1, not an empty success.
    const ToolRun empty = runTool({"-r", "out"}, folder.path());
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "cdrpreview: out: no drawings (*.cdr) in this folder\n");
}

// Folders made for the pictures get the user's umask, even when the tool
// reads its umask (by setting it) while other workers make folders: a
// preloaded umask that lingers at 0 makes that moment long.
TEST(Batch, FoldersMadeWhileWorkersRunKeepTheUmask) {
    TempFolder folder;
    const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f"};
    for (const std::string& name : names) folder.write("in/" + name + "/x.cdr", formDrawing(Form::Pal8));
    // The tool inherits this umask, which fixes the modes expected below whatever umask the tests
    // were started with. The old value is put back before the first ASSERT, since a failing ASSERT
    // leaves the test at once.
    const mode_t before = ::umask(022);
    ::setenv("LD_PRELOAD", CDRTEST_SLOW_UMASK, 1);
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    // Six drawings in six folders with six workers, so that folders are being made while another
    // worker may be reading the umask. The ASAN option lets a sanitized build start although the
    // preloaded library comes ahead of its runtime.
    const ToolRun run = runTool({"-q", "-r", "-j", "6", "-o", "out", "in"}, folder.path());
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("ASAN_OPTIONS");
    ::umask(before);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& name : names) {
        struct stat st {};
        ASSERT_EQ(::stat((folder / ("out/" + name)).c_str(), &st), 0) << name;
        // 07777 drops the file type and keeps the permission bits. 0777 without 022 is 0755; a
        // folder made while the umask stood at 0 would show 0777 instead.
        EXPECT_EQ(st.st_mode & 07777, 0755u) << name;
        ASSERT_EQ(::stat((folder / ("out/" + name + "/x.png")).c_str(), &st), 0) << name;
        // Files start from 0666, so the same umask gives 0644.
        EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
    }
}

TEST(Batch, NeverOverwritesAnInputOrWritesOnePictureTwice) {
    TempFolder folder;
    const cdrtest::Bytes drawing = formDrawing(Form::Pal8);
    folder.write("pic.png", drawing);  // a drawing with a picture's name
    folder.write("one/x.cdr", drawing);
    folder.write("two/x.cdr", formDrawing(Form::Pal4));
    // With -o the picture of pic.png goes to out/pic.png and clashes with nothing. Both x.cdr
    // files map to out/x.png, and the one given first keeps it.
    const ToolRun run = runTool({"-q", "pic.png", "one/x.cdr", "two/x.cdr", "-o", "out/"}, folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cdrpreview: two/x.cdr: its picture out/x.png is also the picture of one/x.cdr\n");
    EXPECT_EQ(readPng(folder / "out/x.png").rgb, expectedPicture(drawing).rgb);

    // Without -o the picture belongs beside its drawing with a .png extension, which here is the
    // drawing itself. The tool must refuse, and the input must keep its bytes.
    const ToolRun self = runTool({"pic.png"}, folder.path());
    EXPECT_EQ(self.status, 1);
    EXPECT_EQ(self.err, "cdrpreview: pic.png: its picture pic.png would overwrite a drawing given as input\n");
    EXPECT_EQ(readFile(folder / "pic.png"), drawing);
}

// Two jobs whose pictures are one file however the paths spell it: through
// a linked folder, through an existing picture that is a link, or through
// "..". Only the first is written.
TEST(Batch, FindsOnePictureTwiceThroughLinksAndDots) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;  // empty: no clash, both pictures written
    };
    // The links made in the loop below decide these cases: alias leads to real, and out/x.png
    // leads to out/y.png. So a/x.cdr and b/y.cdr, written into out, both end at out/y.png, and in
    // the fourth case both later drawings are reported against the first. The last case writes
    // beside the drawings, where the links in out play no part.
    const Case cases[] = {
        // One drawing through a linked folder: given twice, by two names.
        {"a linked folder", {"real/x.cdr", "alias/x.cdr"}, "cdrpreview: alias/x.cdr is given twice (as real/x.cdr)\n"},
        {"a picture that is a link", {"-o", "out/", "a/x.cdr", "b/y.cdr"},
         "cdrpreview: b/y.cdr: its picture out/y.png is also the picture of a/x.cdr\n"},
        {"dots", {"real/x.cdr", "alias/../real/x.cdr"},
         "cdrpreview: alias/../real/x.cdr is given twice (as real/x.cdr)\n"},
        {"one name, and a link to another", {"-o", "out/", "real/x.cdr", "b/y.cdr", "a/x.cdr"},
         "cdrpreview: b/y.cdr: its picture out/y.png is also the picture of real/x.cdr\n"
         "cdrpreview: a/x.cdr: its picture out/x.png is also the picture of real/x.cdr\n"},
        {"no clash at all", {"real/x.cdr", "a/x.cdr", "b/y.cdr"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const cdrtest::Bytes drawing = formDrawing(Form::Pal8);
        for (const char* name : {"real/x.cdr", "a/x.cdr", "b/y.cdr"}) folder.write(name, drawing);
        // Link targets are relative to the folder that holds the link, so they work wherever the
        // temporary folder lies.
        ASSERT_EQ(::symlink("real", (folder / "alias").c_str()), 0);
        folder.write("out/y.png", {'o', 'l', 'd'});  // an older picture, and a link to it
        ASSERT_EQ(::symlink("y.png", (folder / "out/x.png").c_str()), 0);
        std::vector<std::string> arguments = {"-q"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run = runTool(arguments, folder.path());
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(Batch, UnwritableOutputLeavesNothingBehind) {
    TempFolder folder;
    folder.write("a.cdr", formDrawing(Form::Pal8));
    const ToolRun run = runTool({"-o", "nowhere/a.png", "a.cdr"}, folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cdrpreview: a.cdr: cannot write nowhere/a.png: No such file or directory\n");
    // Neither the folder nowhere nor a temporary file may have been made.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"a.cdr"});
}

// Runs the tool with a terminal for its standard streams; what it showed.
std::string runOnTerminal(const std::vector<std::string>& args, const std::string& folder) {
    std::vector<std::string> words = {CDRPREVIEW_TOOL};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must not change from here until execv.
    // The null pointer added last is how execv finds the end of the list.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int terminal = -1;
    // The child gets the terminal as its standard input, output and error; the parent reads what
    // it shows through the descriptor terminal.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // The child leaves with _exit, which skips the exit handlers and the unflushed output it
        // copied from the test process.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    // Reads before waiting: a tool whose output fills the terminal's buffer would block, and
    // waitpid would then not return. On Linux the read fails with EIO once the child's side is
    // closed, so an error here is the normal end.
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(n));
    ::close(terminal);
    ::waitpid(pid, nullptr, 0);
    return shown;
}

TEST(Batch, ProgressBarOnATerminal) {
    TempFolder folder;
    for (const char* name : {"a.cdr", "b.cdr", "c.cdr"}) folder.write(name, formDrawing(Form::Pal4));
    folder.write("bad.cdr", cdrtest::Bytes(10, 'z'));
    const std::vector<std::string> args = {"-j", "2", "-o", "out", "a.cdr", "b.cdr", "bad.cdr", "c.cdr"};
    const std::string shown = runOnTerminal(args, folder.path());
    // The carriage return and the erase code clear the line before each redraw. The summary starts
    // the same way, so it replaces the full bar instead of following it.
    EXPECT_TRUE(contains(shown, "\r\033[K[##############################] 3 done, 1 failed, 0 left")) << shown;
    EXPECT_TRUE(contains(shown, "bad.cdr: not a CDR drawing")) << shown;
    EXPECT_TRUE(contains(shown, "\r\033[Kcdrpreview: 3 converted, 1 failed")) << shown;

    // Quiet drops the bar (its text has "done,") and the summary ("converted"), but the message
    // for the failed file must still be shown.
    std::vector<std::string> quiet = args;
    quiet.insert(quiet.begin(), "-q");
    const std::string quietShown = runOnTerminal(quiet, folder.path());
    EXPECT_FALSE(contains(quietShown, "done,")) << quietShown;
    EXPECT_FALSE(contains(quietShown, "converted")) << quietShown;
    EXPECT_TRUE(contains(quietShown, "bad.cdr: not a CDR drawing")) << quietShown;
}

// Thousands of small drawings: the bar is redrawn about ten times a second
// at most, not once a drawing.
TEST(Batch, ProgressBarRedrawsAFewTimesASecond) {
    constexpr int kDrawings = 3000;
    TempFolder folder;
    const cdrtest::Bytes drawing = formDrawing(Form::Pal4);
    std::vector<std::string> args = {"-j", "4", "-o", "out"};
    for (int i = 0; i < kDrawings; ++i) {
        const std::string name = std::to_string(i) + ".cdr";
        folder.write(name, drawing);
        args.push_back(name);
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string shown = runOnTerminal(args, folder.path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(contains(shown, "\r\033[Kcdrpreview: 3000 converted, 0 failed")) << shown.substr(0, 400);
    // The bracket after the erase code marks a bar; the summary clears the line too but goes on
    // with the tool's name, so it is not counted.
    size_t draws = 0;
    for (size_t at = shown.find("\r\033[K["); at != std::string::npos; at = shown.find("\r\033[K[", at + 1)) draws += 1;
    // Ten a second, the first and the full one; each under a hundred bytes.
    const double most = 10 * seconds + 2;
    // The limit grows with the measured time, so a slow machine does not fail the test: a run of 2
    // seconds allows 22 draws and 2,300 bytes. The spare 100 bytes leave room for the summary
    // line.
    EXPECT_LE(static_cast<double>(draws), most) << seconds << " s";
    EXPECT_LE(static_cast<double>(shown.size()), 100 * most + 100) << seconds << " s";
}

TEST(Batch, InterruptedConversionLeavesNoPicture) {
    TempFolder folder;
    const cdrtest::Bytes drawing = formDrawing(Form::Rgb24, 1000, 1000);
    RunningTool tool({"-o", "out.bmp", "-"}, folder.path(), StandardInput::Pipe);
    // Half of this drawing is about 1.5 million bytes, far more than a Linux pipe holds by
    // default, so most of it can be written only while the tool is reading.
    tool.feed(cdrtest::Bytes(drawing.begin(), drawing.begin() + static_cast<long>(drawing.size() / 2)));
    // The tool has taken half the rows and waits for more, its picture
    // still a temporary file.
    std::vector<std::string> entries;
    // Waits for the temporary file to appear, at most 1,000 times 10 milliseconds, about 10
    // seconds.
    for (int i = 0; i < 1000 && entries.empty(); ++i) {
        entries = folder.entries();
        if (entries.empty()) ::usleep(10000);
    }
    ASSERT_EQ(entries.size(), 1u);
    // rfind from position 0 can match only at the start, so this checks the prefix of the name.
    EXPECT_EQ(entries[0].rfind(".cdrpreview-", 0), 0u) << entries[0];
    tool.signal(SIGTERM);
    EXPECT_EQ(tool.wait().status, -1);  // ended by the signal
    // The tool has to remove its temporary file before the signal ends it, and out.bmp must not
    // exist either.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace clitest

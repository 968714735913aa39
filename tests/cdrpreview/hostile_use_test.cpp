// The tool used as a demanding user or an attacker would: odd outputs,
// failing threads, signals, broken streams, odd names and tiny files that
// claim huge pictures. No crash, no lost file, no false success, no cost
// beyond what the rows that arrived need.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "cdrpicture.h"
#include "expected.h"
#include "tool_run.h"

namespace clitest {
namespace {

using cdrtest::Form;

bool isPng(const std::string& bytes) { return bytes.size() > 8 && bytes.compare(1, 3, "PNG") == 0; }

Picture pngFromText(const TempFolder& folder, const std::string& bytes) {
    folder.write("read-back.png", Bytes(bytes.begin(), bytes.end()));
    return readPng(folder / "read-back.png");
}

mode_t kindOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// ---- 1 and 2: outputs that are not plain files in a searchable folder ----

struct OddOutput {
    const char* name;
    const char* output;
    StandardOutput out;
    int status;
    const char* err;  // the whole of standard error, or null: nothing
};

TEST(HostileUse, OutputsThroughDescriptorsAndLinks) {
    const OddOutput cases[] = {
        {"standard output by name, on a pipe", "/dev/stdout", StandardOutput::Pipe, 0, nullptr},
        {"a descriptor's name, into a file", "/dev/fd/1", StandardOutput::Capture, 0, nullptr},
        {"the process's own descriptor, on a pipe", "/proc/self/fd/1", StandardOutput::Pipe, 0, nullptr},
        {"a link to a descriptor, into a file", "so", StandardOutput::Capture, 0, nullptr},
        {"a link to a descriptor, on a pipe", "so", StandardOutput::Pipe, 0, nullptr},
        {"a path through a link loop", "loop/x.png", StandardOutput::Capture, 1,
         "cdrpreview: in.cdr: cannot write loop/x.png: Too many levels of symbolic links\n"},
    };
    const Bytes drawing = formDrawing(Form::Pal8);
    for (const OddOutput& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("in.cdr", drawing);
        ASSERT_EQ(::symlink("/proc/self/fd/1", (folder / "so").c_str()), 0);
        ASSERT_EQ(::symlink("loop", (folder / "loop").c_str()), 0);
        Launch launch;
        launch.out = c.out;
        const ToolRun run = runTool({"-o", c.output, "in.cdr"}, folder.path(), launch);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.err == nullptr ? "" : c.err);
        if (c.status == 0) {
            ASSERT_TRUE(isPng(run.out));
            EXPECT_EQ(pngFromText(folder, run.out).rgb, expectedPicture(drawing).rgb);
        }
        // The links are still links; nothing else was made.
        EXPECT_EQ(kindOf(folder / "so"), S_IFLNK);
        EXPECT_EQ(kindOf(folder / "loop"), S_IFLNK);
        std::vector<std::string> entries = folder.entries();
        entries.erase(std::remove(entries.begin(), entries.end(), "read-back.png"), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"in.cdr", "loop", "so"}));
    }
}

TEST(HostileUse, DevicesAndFifosAreWrittenIntoNeverReplaced) {
    const Bytes drawing = formDrawing(Form::Rle4, 20, 9);
    const Picture expected = expectedPicture(drawing);
    TempFolder folder;
    folder.write("in.cdr", drawing);

    // A device node of the tool's own: the null device (where the folder's
    // file system lets devices be made and opened).
    const bool made = ::mknod((folder / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    const int probe = made ? ::open((folder / "null").c_str(), O_WRONLY) : -1;
    if (probe >= 0) ::close(probe);
    if (probe >= 0) {
        const ToolRun run = runTool({"-o", "null", "in.cdr"}, folder.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(kindOf(folder / "null"), S_IFCHR);
        ::unlink((folder / "null").c_str());
    } else {
        std::printf("device row skipped: cannot make and open a device node here\n");
    }

    // A FIFO with a reader: the picture arrives through it, and the FIFO
    // stays; so does a link to it.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("fifo", (folder / "to-fifo").c_str()), 0);
    for (const char* output : {"fifo", "to-fifo"}) {
        SCOPED_TRACE(output);
        const int reader = ::open((folder / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const ToolRun run = runTool({"-o", output, "-f", "bmp", "in.cdr"}, folder.path());
        EXPECT_EQ(run.status, 0) << run.err;
        Bytes bmp(1 << 16);
        const ssize_t got = ::read(reader, bmp.data(), bmp.size());
        ::close(reader);
        ASSERT_GT(got, 0);
        bmp.resize(static_cast<size_t>(got));
        folder.write("read-back.bmp", bmp);
        EXPECT_EQ(readBmp(folder / "read-back.bmp").rgb, expected.rgb);
        EXPECT_EQ(kindOf(folder / "fifo"), S_IFIFO);
        EXPECT_EQ(kindOf(folder / "to-fifo"), S_IFLNK);
    }
}

// Standard input is compared by device and inode like any input: through
// a hard link, a symbolic link or its own name.
TEST(HostileUse, NeverWritesOverTheDrawingOnStandardInput) {
    const Bytes drawing = formDrawing(Form::Pal8);
    TempFolder folder;
    folder.write("z.cdr", drawing);
    ASSERT_EQ(::link((folder / "z.cdr").c_str(), (folder / "hard").c_str()), 0);
    ASSERT_EQ(::symlink("z.cdr", (folder / "soft").c_str()), 0);
    const std::pair<const char*, std::string> cases[] = {
        {"hard", "cdrpreview: standard input: its picture hard would overwrite a drawing given as input\n"},
        {"soft", "cdrpreview: standard input: its picture soft would overwrite a drawing given as input\n"},
        {"z.cdr", "cdrpreview: -o z.cdr: pictures are written as .png, .bmp or .ppm, not .cdr\n"},
    };
    for (const auto& [output, message] : cases) {
        SCOPED_TRACE(output);
        Launch launch;
        launch.inputFile = folder / "z.cdr";  // standard input is the drawing itself, not a copy
        const ToolRun run = runTool({"-", "-o", output}, folder.path(), launch);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.err.substr(0, message.size()), message);
        EXPECT_EQ(readFile(folder / "z.cdr"), drawing);
    }
}

// As an ordinary user: an output folder that may not be searched, and
// folders under -r that may not be read, fail with their reason.
TEST(HostileUse, FoldersTheUserMayNotEnter) {
    std::string why;
    if (!canRunAsOrdinaryUser(&why)) GTEST_SKIP() << why;
    TempFolder folder;
    ::chmod(folder.path().c_str(), 0777);
    const Bytes drawing = formDrawing(Form::Pal4);
    folder.write("a.cdr", drawing);
    folder.write("tree/b.cdr", drawing);
    folder.write("tree/locked/c.cdr", drawing);
    folder.write("locked/inside.cdr", drawing);
    ::chmod((folder / "tree").c_str(), 0777);
    ::chmod((folder / "tree/locked").c_str(), 0);
    ::chmod((folder / "locked").c_str(), 0);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"-o", "locked/x.png", "a.cdr"}, "cdrpreview: a.cdr: cannot write locked/x.png: Permission denied\n"},
        {{"-q", "-r", "-o", "out", "tree"}, "cdrpreview: tree/locked: cannot look through the folder: Permission denied\n"},
        {{"-r", "tree/locked"}, "cdrpreview: tree/locked: cannot look through the folder: Permission denied\n"},
    };
    Launch launch;
    launch.ordinaryUser = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const ToolRun run = runTool(c.args, folder.path(), launch);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(readPng(folder / "out/b.png").rgb, expectedPicture(drawing).rgb);
    ::chmod((folder / "tree/locked").c_str(), 0755);
    ::chmod((folder / "locked").c_str(), 0755);
}

// Threads that cannot be started leave the work to those there are.
TEST(HostileUse, ThreadsThatCannotStart) {
    TempFolder folder;
    std::vector<std::string> args = {"-q", "-j", "8", "-o", "out"};
    for (int i = 0; i < 6; ++i) {
        folder.write("d" + std::to_string(i) + ".cdr", formDrawing(Form::Rgb24, 40 + i, 30));
        args.push_back("d" + std::to_string(i) + ".cdr");
    }
    for (const char* allowed : {"0", "2"}) {
        SCOPED_TRACE(std::string(allowed) + " threads allowed");
        Launch launch;
        launch.environment = {std::string("LD_PRELOAD=") + CDRTEST_FAILING_THREADS,
                              std::string("CDRTEST_THREADS_ALLOWED=") + allowed,
                              "ASAN_OPTIONS=verify_asan_link_order=0"};
        const ToolRun run = runTool(args, folder.path(), launch);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<std::string> want = {"out"};
        for (int i = 0; i < 6; ++i) want.push_back("out/d" + std::to_string(i) + ".png");
        std::vector<std::string> entries = folder.entries();
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const std::string& e) { return e.size() > 4 && e.substr(e.size() - 4) == ".cdr"; }),
                      entries.end());
        EXPECT_EQ(entries, want);
    }
}

// Drawings read from FIFOs the test holds open at both ends, each fed two
// thirds of a drawing, so that every worker is part way through its picture
// and waits for the rest while the test acts.
class HalfFedFifos {
public:
    HalfFedFifos(const TempFolder& folder, int count, const Bytes& drawing) {
        const Bytes part(drawing.begin(), drawing.begin() + static_cast<long>(drawing.size() * 2 / 3));
        for (int i = 0; i < count; ++i) {
            const std::string name = "f" + std::to_string(100 + i) + ".cdr";
            names_.push_back(name);
            ::mkfifo((folder / name).c_str(), 0644);
            const int fd = ::open((folder / name).c_str(), O_RDWR | O_NONBLOCK);  // a writer that never blocks
            fds_.push_back(fd);
            if (fd < 0 || ::write(fd, part.data(), part.size()) != static_cast<ssize_t>(part.size())) fedAll_ = false;
        }
    }
    ~HalfFedFifos() {
        for (int fd : fds_) ::close(fd);
    }
    const std::vector<std::string>& names() const { return names_; }
    bool fedAll() const { return fedAll_; }

private:
    std::vector<std::string> names_;
    std::vector<int> fds_;
    bool fedAll_ = true;
};

// Fits in a pipe's buffer when two thirds of it are fed.
Bytes pipeSizedDrawing() { return formDrawing(Form::Rgb24, 150, 130); }

// Waits until folder holds count temporary files.
bool temporaryFilesAppear(const std::string& folder, size_t count) {
    for (int i = 0; i < 6000; ++i) {
        size_t seen = 0;
        std::error_code ignored;
        for (const auto& e : std::filesystem::directory_iterator(folder, ignored)) {
            seen += e.path().filename().string()[0] == '.' ? 1 : 0;  // a temporary file, whatever its name
        }
        if (seen >= count) return true;
        ::usleep(10000);
    }
    return false;
}

TEST(HostileUse, InterruptWithMoreWorkersThanEverBeforeLeavesNothing) {
    constexpr int kWorkers = 80;
    TempFolder folder;
    ::mkdir((folder / "out").c_str(), 0755);
    std::vector<std::string> args = {"-q", "-f", "bmp", "-j", std::to_string(kWorkers), "-o", "out"};
    {
        HalfFedFifos fifos(folder, kWorkers, pipeSizedDrawing());
        ASSERT_TRUE(fifos.fedAll());
        args.insert(args.end(), fifos.names().begin(), fifos.names().end());
        RunningTool tool(args, folder.path(), StandardInput::None);
        const bool appeared = temporaryFilesAppear(folder / "out", kWorkers);
        tool.signal(SIGINT);
        const ToolRun run = tool.wait();
        ASSERT_TRUE(appeared);
        EXPECT_EQ(run.signal, SIGINT);
    }
    EXPECT_EQ(std::filesystem::is_empty(folder / "out"), true);
}

// A signal that comes while a temporary file has just been made, before the
// tool has set it up (held there by a slow fchmod): the file is still
// removed, whichever thread the signal reaches.
TEST(HostileUse, InterruptJustAfterATemporaryFileIsMadeLeavesNothing) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempFolder folder;
        ::mkdir((folder / "out").c_str(), 0755);
        folder.write("a.cdr", formDrawing(Form::Pal8));
        folder.write("b.cdr", formDrawing(Form::Rgb24));
        Launch launch;
        launch.environment = {std::string("LD_PRELOAD=") + CDRTEST_SLOW_FCHMOD,
                              "ASAN_OPTIONS=verify_asan_link_order=0"};
        RunningTool tool({"-q", "-j", "2", "-o", "out", "a.cdr", "b.cdr"}, folder.path(), StandardInput::None, {},
                         launch);
        const bool appeared = temporaryFilesAppear(folder / "out", 1);
        tool.signal(signal);
        const ToolRun run = tool.wait();
        ASSERT_TRUE(appeared);
        EXPECT_EQ(run.signal, signal);
        EXPECT_EQ(std::filesystem::is_empty(folder / "out"), true);
    }
}

// Messages to a pipe nobody reads any more (cdrpreview ... 2>&1 | head -1):
// the tool ends as a pipeline expects, its temporary files removed.
TEST(HostileUse, BrokenPipeForMessagesLeavesNothing) {
    TempFolder folder;
    ::mkdir((folder / "out").c_str(), 0755);
    ASSERT_EQ(::mkfifo((folder / "bad.cdr").c_str(), 0644), 0);
    HalfFedFifos big(folder, 1, pipeSizedDrawing());
    ASSERT_TRUE(big.fedAll());
    Launch launch;
    launch.err = StandardError::ClosedPipe;
    RunningTool tool({"-j", "2", "-o", "out", "bad.cdr", big.names()[0]}, folder.path(), StandardInput::None, {}, launch);
    const bool appeared = temporaryFilesAppear(folder / "out", 1);
    // Now the first drawing fails, and its message meets the broken pipe.
    const int bad = ::open((folder / "bad.cdr").c_str(), O_WRONLY);
    ASSERT_GE(bad, 0);
    const Bytes text(300, 'x');
    ASSERT_EQ(::write(bad, text.data(), text.size()), 300);
    ::close(bad);
    const ToolRun run = tool.wait();
    ASSERT_TRUE(appeared);
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_EQ(std::filesystem::is_empty(folder / "out"), true);
}

// ---- 4: descriptions to a full or closed standard output ----

TEST(HostileUse, StandardOutputThatTakesNothingIsAFailure) {
    TempFolder folder;
    folder.write("a.cdr", formDrawing(Form::Pal8));
    const std::pair<StandardOutput, const char*> outputs[] = {
        {StandardOutput::Full, "No space left on device"},
        {StandardOutput::Closed, "Bad file descriptor"},
    };
    for (const auto& [out, reason] : outputs) {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--info", "a.cdr"}, {"--json", "a.cdr"}, {"-o", "-", "a.cdr"}, {"--version"}}) {
            SCOPED_TRACE(args[0] + " to " + reason);
            Launch launch;
            launch.out = out;
            const ToolRun run = runTool(args, folder.path(), launch);
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(contains(run.err, std::string("cannot write standard output: ") + reason)) << run.err;
            EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
        }
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"a.cdr"});
}

// ---- 5: results as documented ----

TEST(HostileUse, RecursiveOutputIsAlwaysAFolder) {
    for (int drawings : {1, 2}) {
        SCOPED_TRACE(std::to_string(drawings) + " drawings");
        TempFolder folder;
        for (int i = 0; i < drawings; ++i) folder.write("tree/d" + std::to_string(i) + ".cdr", formDrawing(Form::Pal8));
        const ToolRun run = runTool({"-q", "-r", "-o", "pics", "tree"}, folder.path());
        EXPECT_EQ(run.status, 0) << run.err;
        for (int i = 0; i < drawings; ++i) {
            EXPECT_EQ(readPng(folder / ("pics/d" + std::to_string(i) + ".png")).width, 13);
        }
    }
}

// The longest legal names: the temporary name beside them is short.
TEST(HostileUse, LongestPictureNames) {
    TempFolder folder;
    const std::string stem(251, 'n');  // with ".png", 255 bytes
    folder.write(stem + ".cdr", formDrawing(Form::Pal8));
    for (const char* format : {"png", "bmp", "ppm"}) {
        SCOPED_TRACE(format);
        const ToolRun run = runTool({"-f", format, stem + ".cdr"}, folder.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readPicture(folder / (stem + "." + format)).width, 13);
    }
}

// A picture over a million rows high, as every format takes it.
TEST(HostileUse, PicturesOverAMillionRows) {
    constexpr int32_t kRows = 1000001;
    cdrtest::Dib dib;
    dib.width = 2;
    dib.height = kRows;
    dib.compression = 1;  // RLE8: three rows, then the picture's end code
    dib.between = cdrtest::storedPalette(256);
    dib.pixels = cdrtest::encodeRle8({{5, 6}, {7, 8}, {9, 10}});
    TempFolder folder;
    folder.write("tall.cdr", cdrtest::cdrFile(dib));
    for (const char* format : {"png", "bmp", "ppm"}) {
        SCOPED_TRACE(format);
        const std::string out = std::string("tall.") + format;
        const ToolRun run = runTool({"-o", out, "tall.cdr"}, folder.path());
        EXPECT_EQ(run.status, 0) << run.err;
        Picture p;
        if (std::string(format) == "png") {
            std::vector<uint8_t> bottom;
            EXPECT_TRUE(forEachPngRow(folder / out, &p, [&](int32_t y, const uint8_t* rgb) {
                if (y == kRows - 1) bottom.assign(rgb, rgb + 6);
            })) << p.error;
            p.rgb = bottom;
        } else {
            p = readPicture(folder / out);
            p.rgb.erase(p.rgb.begin(), p.rgb.end() - 6);
        }
        EXPECT_EQ(p.height, kRows);
        // The bottom row is the first stored: indices 5 and 6.
        EXPECT_EQ(p.rgb, (std::vector<uint8_t>{5, 250, 35, 6, 249, 42}));
    }
}

// ---- 6: names that are not plain text ----

TEST(HostileUse, NamesThatAreNotPlainTextStayOnOneLine) {
    TempFolder folder;
    const Bytes good = formDrawing(Form::Pal8);
    const Bytes bad(300, 'x');
    struct Case {
        std::string file;
        bool drawing;
        std::vector<std::string> args;
        std::string out;  // the start of standard output
        std::string err;  // the start of standard error
    };
    const std::string info = ": 13 x 7 pixels (0.135 x 0.073 in)";
    const Case cases[] = {
        {"a\nb.cdr", true, {"--info"}, "$'a\\nb.cdr'" + info, ""},
        {"\x1b[31mred.cdr", false, {}, "", "cdrpreview: $'\\x1b[31mred.cdr': not a CDR drawing"},
        {"it's\t\xff.cdr", false, {}, "", "cdrpreview: $'it\\'s\\t\\xff.cdr': not a CDR drawing"},
        {"\xc2\x9b" "2J.cdr", false, {}, "", "cdrpreview: $'\\xc2\\x9b2J.cdr': not a CDR drawing"},
        {"\xc3\xa9t\xc3\xa9.cdr", true, {"--info"}, "\xc3\xa9t\xc3\xa9.cdr" + info, ""},
        {"\xff\xfe.cdr", true, {"--json"}, R"({"file":"\ufffd\ufffd.cdr","fileBytes":"fffe2e636472","width":13,)", ""},
        {"\x1b.cdr", false, {"--json"}, R"({"file":"\u001b.cdr","error":"not a CDR drawing)", "cdrpreview: $'\\x1b.cdr': not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        folder.write(c.file, c.drawing ? good : bad);
        std::vector<std::string> args = c.args;
        args.push_back(c.file);
        const ToolRun run = runTool(args, folder.path());
        EXPECT_EQ(run.status, c.drawing ? 0 : 1);
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
        EXPECT_LE(linesOf(run.out).size(), 1u);
        EXPECT_LE(linesOf(run.err).size(), 1u);
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    }
}

// ---- 7: tiny files that claim huge pictures ----

// A preview of width x height whose stored rows are given (bottom row
// first), the rest missing; palette entry 0 is black, entry v grey v.
Bytes claimingDrawing(int32_t width, int32_t height, uint16_t bits, int rowsGiven) {
    cdrtest::Dib dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = bits;
    if (bits <= 8) {
        std::vector<uint32_t> colours(size_t{1} << bits);
        for (uint32_t i = 0; i < colours.size(); ++i) colours[i] = i * 0x010101u;  // grey: index v is (v, v, v)
        dib.between = cdrtest::storedPaletteOf(colours);
    }
    const size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) / 4 * 4;
    dib.pixels.resize(stride * static_cast<size_t>(rowsGiven));
    for (size_t i = 0; i < dib.pixels.size(); ++i) dib.pixels[i] = static_cast<uint8_t>(1 + i % 200);
    return cdrtest::cdrFile(dib, false);
}

uint64_t allocatedBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

uint64_t lengthOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Far below the pictures the headers claim, with room for a sanitizer's
// own memory.
constexpr long kFlatMemoryKiB = 160 * 1024;

// A header within the pixel limit whose rows never come: nothing is
// written, whatever size it claims.
TEST(HostileUse, NoRowsNoPicture) {
    TempFolder folder;
    const Bytes tiny = claimingDrawing(6826, 13000, 24, 0);
    ASSERT_EQ(tiny.size(), 74u);
    ASSERT_LE(6826ll * 13000, CDRP_DEFAULT_MAX_PIXELS);
    folder.write("huge.cdr", tiny);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-f", "png"}, {"-f", "bmp"}, {"-f", "ppm"}, {"--size", "256"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        std::vector<std::string> all = args;
        all.push_back("huge.cdr");
        const ToolRun run = runTool(all, folder.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "cdrpreview: huge.cdr: its preview ends early: 0 of 13000 rows arrived; no picture written\n");
        EXPECT_LT(run.maxRssKiB, kFlatMemoryKiB);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"huge.cdr"});
    }
}

// Two rows of a claimed 266 MB picture, within the pixel limit: the rows
// that arrived are written, the blank rest costs no memory and, in BMP and
// PPM, no room on disk.
TEST(HostileUse, FewRowsOfALargePictureCostOnlyThoseRows) {
    TempFolder folder;
    folder.write("large.cdr", claimingDrawing(6826, 13000, 24, 2));
    const uint64_t claimed = 6826ull * 13000 * 3;
    ASSERT_LE(6826ll * 13000, CDRP_DEFAULT_MAX_PIXELS);
    for (const char* format : {"bmp", "ppm"}) {
        SCOPED_TRACE(format);
        const std::string out = std::string("large.") + format;
        const ToolRun run = runTool({"-f", format, "large.cdr"}, folder.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(contains(run.err, "2 of 13000 rows arrived; they are written to " + out + ", the rest left blank"))
            << run.err;
        EXPECT_LT(run.maxRssKiB, kFlatMemoryKiB);
        EXPECT_GE(lengthOf(folder / out), claimed);
        EXPECT_LT(allocatedBytes(folder / out), claimed / 16);
        ::unlink((folder / out).c_str());
    }
    // In PNG the blank rest goes unfiltered after its first row, and the
    // rows that arrived are filtered again: every pixel reads back right.
    folder.write("rgb.cdr", claimingDrawing(500, 300, 24, 2));
    const ToolRun png = runTool({"-f", "png", "rgb.cdr"}, folder.path());
    EXPECT_EQ(png.status, 1);
    const Picture rgb = readPng(folder / "rgb.png");
    ASSERT_EQ(rgb.height, 300) << rgb.error;
    for (int32_t y = 0; y < 300; ++y) {
        for (int32_t x = 0; x < 500; ++x) {
            // Stored row s holds blue, green, red from byte 1500 * s + 3 * x: 1 + i % 200.
            const size_t i = 1500 * static_cast<size_t>(299 - y) + 3 * static_cast<size_t>(x);
            const uint32_t want = y < 298 ? 0 : ((1 + (i + 2) % 200) << 16 | (1 + (i + 1) % 200) << 8 | (1 + i % 200));
            ASSERT_EQ(colourAt(rgb, x, y), want) << x << ", " << y;
        }
    }
    const ToolRun thumbnail = runTool({"--size", "256", "large.cdr"}, folder.path());
    EXPECT_EQ(thumbnail.status, 1);
    EXPECT_LT(thumbnail.maxRssKiB, kFlatMemoryKiB);
    const Picture small = readPng(folder / "large.png");
    EXPECT_EQ(small.height, 256);
    EXPECT_EQ(small.width, 134);
}

// The refusal of a picture over the pixel limit: the library's reason and
// how to lift it.
std::string overTheLimit(int64_t width, int64_t height, int64_t limit) {
    return "its preview is larger than this application takes (" + std::to_string(width) + " x " +
           std::to_string(height) + " pixels; the limit is " + std::to_string(limit) +
           " pixels); raise the limit with --max-pixels N (or none)";
}

// A genuine picture over the pixel limit (163,840 x 548 at 1 bit, every
// row stored): refused as a picture and as a thumbnail, with how to lift
// the limit; raised to exactly its size, or lifted, it converts whole in
// bounded memory.
TEST(HostileUse, GenuinePicturesOverThePixelLimitConvertWithTheOption) {
    constexpr int32_t kWidth = 163840;
    constexpr int32_t kHeight = 548;
    constexpr int64_t kPixels = int64_t{kWidth} * kHeight;
    ASSERT_GT(kPixels, CDRP_DEFAULT_MAX_PIXELS);
    TempFolder folder;
    folder.write("wide.cdr", claimingDrawing(kWidth, kHeight, 1, kHeight));
    struct Case {
        std::vector<std::string> limit;  // the option, or nothing
        int64_t refusedOver;             // the limit it is refused over, or 0: converted
    };
    const Case cases[] = {
        {{}, CDRP_DEFAULT_MAX_PIXELS},
        {{"--max-pixels", std::to_string(kPixels - 1)}, kPixels - 1},
        {{"--max-pixels", std::to_string(kPixels)}, 0},
        {{"--max-pixels", "none"}, 0},
    };
    for (const Case& c : cases) {
        for (const bool thumbnail : {false, true}) {
            SCOPED_TRACE((c.limit.empty() ? std::string("default limit") : c.limit[1]) +
                         (thumbnail ? ", thumbnail" : ", picture"));
            std::vector<std::string> args = c.limit;
            const std::vector<std::string> what =
                thumbnail ? std::vector<std::string>{"--size", "256", "wide.cdr", "thumb.png"}
                          : std::vector<std::string>{"-o", "wide.png", "wide.cdr"};
            args.insert(args.end(), what.begin(), what.end());
            const std::string out = folder / (thumbnail ? "thumb.png" : "wide.png");
            const ToolRun run = runTool(args, folder.path());
            EXPECT_LT(run.maxRssKiB, kFlatMemoryKiB);
            if (c.refusedOver > 0) {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.err, "cdrpreview: wide.cdr: " + overTheLimit(kWidth, kHeight, c.refusedOver) + "\n");
                EXPECT_EQ(folder.entries(), std::vector<std::string>{"wide.cdr"});
                continue;
            }
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            Picture header;
            int32_t rows = 0;
            EXPECT_TRUE(forEachPngRow(out, &header, [&](int32_t, const uint8_t*) { rows += 1; })) << header.error;
            EXPECT_EQ(header.width, thumbnail ? 256 : kWidth);
            EXPECT_EQ(rows, thumbnail ? 1 : kHeight);
            ::unlink(out.c_str());
        }
    }
}

// Run-length rows: each row's bytes and its end-of-line code, then what
// follows (the picture's end code, or nothing).
Bytes runLengthDrawing(int32_t width, int32_t height, int bits, const Bytes& pixels) {
    cdrtest::Dib dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = static_cast<uint16_t>(bits);
    dib.compression = bits == 8 ? 1 : 2;
    dib.between = cdrtest::storedPalette(1 << bits);
    dib.pixels = pixels;
    return cdrtest::cdrFile(dib, false);
}

struct Claim {
    const char* name;
    Bytes drawing;
    int64_t width, height;  // as the header claims them
};

// Drawings of a few bytes to a megabyte whose headers claim pictures over
// the pixel limit, up to 44 TB. Each is refused before a row is read, as a
// picture in every format, on a pipe and as a thumbnail: at once, in flat
// memory, with the library's reason and how to lift the limit, and nothing
// written.
TEST(HostileUse, HugeClaimsAreRefusedAtOnce) {
    constexpr int32_t kMost = 0x7FFFFFFF;
    // The first row (1000 pixels of index 9) ends in the picture's end code.
    Bytes firstRowThenEnd;
    for (int i = 0; i < 4; ++i) firstRowThenEnd.insert(firstRowThenEnd.end(), {250, 9});
    firstRowThenEnd.insert(firstRowThenEnd.end(), {0, 1});
    const Claim claims[] = {
        {"8-bit rows, one row of 20480 x 2^31-1", claimingDrawing(20480, kMost, 8, 1), 20480, kMost},
        {"24-bit rows, one row of 6826 x 2^31-1", claimingDrawing(6826, kMost, 24, 1), 6826, kMost},
        {"1-bit rows, one row of 163840 x 2^31-1", claimingDrawing(163840, kMost, 1, 1), 163840, kMost},
        {"RLE8, end code after the first row", runLengthDrawing(1000, kMost, 8, firstRowThenEnd), 1000, kMost},
        // Each two-byte end-of-line code is a whole blank row: 524,288 of them.
        {"RLE8, a megabyte of end-of-line codes, 16 wide", runLengthDrawing(16, kMost, 8, Bytes(size_t{1} << 20, 0)),
         16, kMost},
        {"RLE8, a megabyte of end-of-line codes, 20480 wide",
         runLengthDrawing(20480, kMost, 8, Bytes(size_t{1} << 20, 0)), 20480, kMost},
        {"RLE4, end code first, 127 x 436207615", runLengthDrawing(127, 436207615, 4, {0, 1, 0, 0}), 127, 436207615},
        {"34 rows of 1 x 2^31-1", claimingDrawing(1, kMost, 24, 34), 1, kMost},
        {"no row of 16 x 83886081", claimingDrawing(16, 83886081, 24, 0), 16, 83886081},
        {"2 rows of 6826 x 39325", claimingDrawing(6826, 39325, 24, 2), 6826, 39325},
    };
    const std::pair<const char*, std::vector<std::string>> outputs[] = {
        {"PNG", {"-o", "out.png", "in.cdr"}},
        {"PPM", {"-o", "out.ppm", "in.cdr"}},
        {"BMP", {"-o", "out.bmp", "in.cdr"}},
        {"PPM on a pipe", {"-f", "ppm", "-o", "-", "in.cdr"}},
        {"thumbnail", {"--size", "256", "in.cdr", "OUT"}},
    };
    for (const Claim& c : claims) {
        TempFolder folder;
        folder.write("in.cdr", c.drawing);
        for (const auto& [output, args] : outputs) {
            SCOPED_TRACE(std::string(c.name) + ", " + output);
            Launch launch;
            launch.out = StandardOutput::Pipe;
            launch.killAfterSeconds = 120;
            const ToolRun run = runTool(args, folder.path(), launch);
            EXPECT_EQ(run.signal, 0) << "it did not end";
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "cdrpreview: in.cdr: " + overTheLimit(c.width, c.height, CDRP_DEFAULT_MAX_PIXELS) + "\n");
            EXPECT_LT(run.maxRssKiB, kFlatMemoryKiB);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.cdr"});
        }
    }
}

// With the limit lifted a header is taken at its word, yet what needs no
// rows still ends at once: a BMP past its 4 GiB is refused before a row is
// read, a preview with no rows writes nothing, and a thumbnail whose rows
// stop early is given up as soon as they stop.
TEST(HostileUse, WithoutALimitWhatNeedsNoRowsStillEndsAtOnce) {
    constexpr int32_t kMost = 0x7FFFFFFF;
    struct Case {
        const char* name;
        Bytes drawing;
        std::vector<std::string> args;
        std::string err;  // after "cdrpreview: in.cdr: "
    };
    const Case cases[] = {
        {"BMP of 163840 x 2^31-1", claimingDrawing(163840, kMost, 1, 1), {"-o", "out.bmp"},
         "its picture is too large for a BMP file (43980465090622 bytes; use -f png or -f ppm)"},
        {"no row of 16 x 83886081", claimingDrawing(16, 83886081, 24, 0), {"-o", "out.png"},
         "its preview ends early: 0 of 83886081 rows arrived; no picture written"},
        {"thumbnail of one row of 20480 x 2^31-1", claimingDrawing(20480, kMost, 8, 1), {"--size", "256"},
         "its preview ends early: 1 of 2147483647 rows arrived; no thumbnail written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("in.cdr", c.drawing);
        std::vector<std::string> args = {"--max-pixels", "none"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("in.cdr");
        if (c.args[0] == "--size") args.push_back("OUT");
        Launch launch;
        launch.killAfterSeconds = 120;
        const ToolRun run = runTool(args, folder.path(), launch);
        EXPECT_EQ(run.signal, 0) << "it did not end";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "cdrpreview: in.cdr: " + c.err + "\n");
        EXPECT_LT(run.maxRssKiB, kFlatMemoryKiB);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.cdr"});
    }
}

}  // namespace
}  // namespace clitest

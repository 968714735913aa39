// The command line: help, version, and wrong ones (exit status 2, nothing
// read or written).
#include <gtest/gtest.h>

#include "cdrpicture.h"
#include "expected.h"
#include "tool_run.h"

namespace clitest {
namespace {

// Checks the two informational options by the start of what they print. The positional rfind(text,
// 0) can match only at position 0, so a result of 0 means the output begins with that text;
// anything printed before it fails the check.
TEST(CommandLine, HelpAndVersion) {
    TempFolder folder;
    const ToolRun help = runTool({"--help"}, folder.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: cdrpreview [OPTION]... FILE...\n", 0), 0u);
    EXPECT_TRUE(contains(help.out, "--size=N"));
    EXPECT_TRUE(contains(help.out, "--max-pixels=N"));
    // The number comes from the library's own constant, so the help text has to follow when that
    // default changes.
    EXPECT_TRUE(contains(help.out, "default: " + std::to_string(CDRP_DEFAULT_MAX_PIXELS)));
    const ToolRun version = runTool({"--version"}, folder.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("cdrpreview ", 0), 0u);
}

TEST(CommandLine, WrongOnesSayWhatIsWrong) {
    // Arguments paired with the part of the message that follows "cdrpreview: ". Values are quoted
    // back in the messages as they were typed, and a form such as --bogus=3 is reported by the
    // option's name alone.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "no drawing given"},
        {{"--bogus", "a.cdr"}, "unknown option '--bogus'"},
        {{"-x", "a.cdr"}, "unknown option '-x'"},
        {{"--info", "-xq", "a.cdr"}, "unknown option '-x'"},
        {{"--format", "gif", "a.cdr"}, "unknown format 'gif'"},
        {{"--size", "0", "a.cdr"}, "--size wants a number of pixels from 1, not '0'"},
        {{"-s", "12px", "a.cdr"}, "--size wants a number of pixels from 1, not '12px'"},
        {{"-j", "many", "a.cdr"}, "-j wants a number of jobs"},
        {{"--max-pixels", "0", "a.cdr"}, "--max-pixels wants a number of pixels from 1, or none, not '0'"},
        {{"--max-pixels=-1", "a.cdr"}, "--max-pixels wants a number of pixels from 1, or none, not '-1'"},
        {{"--max-pixels", "lots", "a.cdr"}, "--max-pixels wants a number of pixels from 1, or none, not 'lots'"},
        {{"--max-pixels", "99999999999999999999", "a.cdr"},
         "--max-pixels wants a number of pixels from 1, or none, not '99999999999999999999'"},
        {{"a.cdr", "-o"}, "option '-o' needs a value"},
        {{"a.cdr", "--size"}, "option '--size' needs a value"},
        {{"--bogus=3", "a.cdr"}, "unknown option '--bogus'"},
        {{"-", "-"}, "standard input ('-') can be read only once"},
        {{"-o", "x.png", "a.cdr", "b.cdr"}, "-o x.png names one picture, but more than one drawing is given"},
        {{"--info", "-o", "d", "a.cdr"}, "--info and --json print to standard output; -o does not apply"},
        // A picture name must say what is written.
        {{"-o", "pic.jpg", "a.cdr"}, "-o pic.jpg: pictures are written as .png, .bmp or .ppm, not .jpg"},
        {{"-f", "bmp", "-o", "pic.png", "a.cdr"}, "-o pic.png names a png picture, but -f asks for bmp"},
        {{"-o", "", "a.cdr"}, "-o wants a file or folder name, not an empty one"},
        {{"-r", "-o", "-", "a.cdr"}, "-r writes into a folder: -o - does not apply"},
    };
    // The named drawings exist and are well formed, so a refusal has to come from the command line
    // and not from an input that cannot be opened. A tool that went on regardless would leave a
    // picture behind in this folder.
    TempFolder folder;
    folder.write("a.cdr", formDrawing(cdrtest::Form::Pal8));
    folder.write("b.cdr", formDrawing(cdrtest::Form::Pal8));
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const ToolRun run = runTool(args, folder.path());
        // These are EXPECT checks, so one wrong case does not keep the later ones from running;
        // the trace names the message it belongs to.
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(contains(run.err, "cdrpreview: " + message)) << run.err;
        EXPECT_TRUE(contains(run.err, "Try 'cdrpreview --help'")) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // One folder serves all cases, so a single look after the loop shows whether some case wrote a
    // file.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.cdr", "b.cdr"}));
}

}  // namespace
}  // namespace clitest

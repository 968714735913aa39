// Runs the built cdrpreview as a process in a temporary folder.
#pragma once

#include <string>
#include <vector>

#include "cdr_builder.h"

namespace clitest {

using cdrtest::Bytes;

// A fresh folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const Bytes& bytes) const;
    // The names of the entries below the folder, sorted, with their
    // folders, relative to it ("a.png", "sub", "sub/b.png").
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

Bytes readFile(const std::string& path);

struct ToolRun {
    int status = -1;  // exit status, or -1 when the tool did not exit
    int signal = 0;   // the signal that ended it, or 0
    long maxRssKiB = 0;  // its peak resident memory
    std::string out;
    std::string err;
    // Lines of err, without the last newline.
    std::vector<std::string> errLines() const;
};

enum class StandardInput { None, Pipe, File };

// Where the tool's standard output and error go, and as whom it runs.
enum class StandardOutput { Capture, Pipe, Full, Closed };  // Pipe: read when the tool ends
enum class StandardError { Capture, ClosedPipe };
struct Launch {
    StandardOutput out = StandardOutput::Capture;
    StandardError err = StandardError::Capture;
    bool ordinaryUser = false;  // as nobody when the tests run as root
    std::string inputFile;      // opened itself as standard input, when given
    std::vector<std::string> environment;  // NAME=VALUE, added to the tool's
    // When not 0: a tool still running this many seconds after it started
    // is killed (SIGKILL), so that a test of "it ends" fails instead of
    // hanging. A watchdog, not a measure of speed.
    int killAfterSeconds = 0;
};

// Whether Launch::ordinaryUser can be had here; why not in *why.
bool canRunAsOrdinaryUser(std::string* why);

// The tool started with its standard input on a pipe that stays open until
// closeInput, so a test can act while it runs.
class RunningTool {
public:
    RunningTool(const std::vector<std::string>& args, const std::string& folder, StandardInput how,
                const Bytes& fileInput = {}, const Launch& launch = {});
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    // Writes bytes to the pipe (the tool may stop reading: that is no error).
    void feed(const Bytes& bytes);
    void closeInput();
    void signal(int number);
    // Waits for the end; the exit status, output and messages.
    ToolRun wait();

private:
    TempFolder capture_;  // the tool's output and messages, away from its folder
    int input_ = -1;
    int output_ = -1;  // the read end of a standard output pipe
    int pid_ = -1;
    int watchdog_ = -1;  // the process that kills the tool after Launch::killAfterSeconds
};

// Runs the tool with args in folder (its working folder). input goes to
// standard input through a pipe or from a file, as asked.
ToolRun runTool(const std::vector<std::string>& args, const std::string& folder,
            const Bytes& input = {}, StandardInput how = StandardInput::None);
ToolRun runTool(const std::vector<std::string>& args, const std::string& folder, const Launch& launch);

// The lines of text, without their newlines.
std::vector<std::string> linesOf(const std::string& text);

bool contains(const std::string& text, const std::string& part);

}  // namespace clitest

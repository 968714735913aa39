/*
 * Runs the command-line tool as a child process and collects its exit status, output and messages.
 * runTool points the child's standard streams at files in a TempFolder of its own, feeds a pipe if
 * asked, waits, and only then reads the files back. Tests put inputs in another TempFolder, which
 * is the child's working directory.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace clitest {

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "cdrpreview-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor.
    fs::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const Bytes& bytes) const {
    const fs::path file = fs::path(path_) / name;
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a tool run can look for them.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> TempFolder::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
        names.push_back(fs::relative(entry.path(), path_).string());
    }
    // Directory iteration has no fixed order; sorting lets tests compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, not as an error.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ToolRun::errLines() const { return linesOf(err); }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        // Text without a final newline still yields its last line, and a final newline adds no
        // empty one: "a\n\nb\n" gives "a", "" and "b".
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

namespace {

std::string readText(const std::string& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

ToolRun runTool(const std::vector<std::string>& args, const std::string& folder, const Bytes& input,
            StandardInput how) {
    // The tool's output and messages go to files beside the folder, so they
    // never show up among the tool's own outputs.
    TempFolder capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";
    const std::string inPath = capture / "in";
    if (how == StandardInput::File) capture.write("in", input);
    int pipeFds[2] = {-1, -1};
    if (how == StandardInput::Pipe && ::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");

    std::vector<char*> argv;
    std::string tool = CDRPREVIEW_TOOL;
    argv.push_back(tool.data());
    // execv wants writable char pointers, so argv points into these copies, which must stay
    // unchanged until the fork.
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        if (how == StandardInput::File) in = ::open(inPath.c_str(), O_RDONLY);
        // The child drops its write end; while it held one, its own reads would never see the end
        // of input.
        if (how == StandardInput::Pipe) {
            in = pipeFds[0];
            ::close(pipeFds[1]);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        // Exit codes 126 and 127 tell a failed chdir or execv apart in run.status, unless the tool
        // uses them itself.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (how == StandardInput::Pipe) {
        // The tool may stop reading before the end; that must not end us.
        std::signal(SIGPIPE, SIG_IGN);
        ::close(pipeFds[0]);
        // Feeding cannot deadlock against the tool's output, which goes to files and not to pipes.
        std::thread feeder([&] {
            size_t done = 0;
            while (done < input.size()) {
                const ssize_t n = ::write(pipeFds[1], input.data() + done, input.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::close(pipeFds[1]);
        });
        feeder.join();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ToolRun run;
    // A tool ended by a signal gives -1, which no normal exit can.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readText(outPath);
    run.err = readText(errPath);
    return run;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace clitest

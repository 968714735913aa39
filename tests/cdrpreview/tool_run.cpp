#include "tool_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// A forked tool starts with this process's resident memory, and exec counts
// it in the tool's peak: a small quarantine of freed blocks keeps it small,
// so that the tests' memory bounds measure the tool.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif

namespace clitest {

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "cdrpreview-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const Bytes& bytes) const {
    const fs::path file = fs::path(path_) / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> TempFolder::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
        names.push_back(entry.path().lexically_relative(path_).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ToolRun::errLines() const { return linesOf(err); }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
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

namespace {

// The tool under test: the one built beside the tests, or another named by
// CDRPREVIEW_UNDER_TEST (to see a test fail on an older build).
std::string toolPath() {
    const char* other = std::getenv("CDRPREVIEW_UNDER_TEST");
    return other != nullptr && other[0] != '\0' ? other : CDRPREVIEW_TOOL;
}

// The words that start a command as nobody, when run as root.
std::vector<std::string> asNobody() {
    for (const char* setpriv : {"/usr/bin/setpriv", "/bin/setpriv"}) {
        if (::access(setpriv, X_OK) == 0) return {setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    for (const char* runuser : {"/usr/sbin/runuser", "/sbin/runuser"}) {
        if (::access(runuser, X_OK) == 0) return {runuser, "-u", "nobody", "--"};
    }
    return {};
}

// What runs as the user nobody: a copy of the tool and the module's
// library in a folder of their own that nobody can reach, since the build
// tree may sit in a folder only its owner may enter (a clone in a folder
// mktemp -d made).
struct NobodysTool {
    std::string folder;   // empty when no such folder could be made
    std::string tool;
    std::string problem;  // why nobody cannot run it, or empty
    ~NobodysTool() {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
};

// The words that run the tool as nobody, its copy and the folder of the
// library given on the command line, so that no setting of the way there
// (a login's environment) drops it.
std::vector<std::string> nobodysWords(const NobodysTool& copy) {
    std::vector<std::string> words = asNobody();
    words.insert(words.end(), {"/usr/bin/env", "LD_LIBRARY_PATH=" + copy.folder, copy.tool});
    return words;
}

const NobodysTool& nobodysTool() {
    static NobodysTool copy;
    static bool tried = false;
    if (tried) return copy;
    tried = true;
    for (const fs::path& base : {fs::temp_directory_path(), fs::path("/tmp"), fs::path("/var/tmp")}) {
        std::string pattern = (base / "cdrpreview-as-nobody-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) continue;
        std::error_code error;
        fs::permissions(pattern, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec, error);
        const fs::path library = CDRTEST_MODULE_LIBRARY;
        fs::copy_file(toolPath(), fs::path(pattern) / "cdrpreview", error);
        if (!error) fs::copy_file(library, fs::path(pattern) / library.filename(), error);
        copy.folder = pattern;
        copy.tool = (fs::path(pattern) / "cdrpreview").string();
        if (error) {
            copy.problem = "cannot copy the tool to " + pattern + ": " + error.message();
        } else {
            // A run as nobody shows whether it can reach the copy.
            Launch probe;
            probe.ordinaryUser = true;
            const ToolRun run = runTool({"--version"}, pattern, probe);
            copy.problem = run.status == 0 ? "" : "nobody cannot run the tool copied to " + pattern + ": " + run.err;
        }
        if (copy.problem.empty()) return copy;
        fs::remove_all(pattern, error);
        copy.folder.clear();
    }
    if (copy.problem.empty()) copy.problem = "no folder for a copy of the tool that nobody can reach";
    return copy;
}

}  // namespace

bool canRunAsOrdinaryUser(std::string* why) {
    if (::geteuid() != 0) return true;
    if (asNobody().empty()) {
        *why = "running as root without setpriv or runuser to become nobody";
        return false;
    }
    *why = nobodysTool().problem;
    return why->empty();
}

RunningTool::RunningTool(const std::vector<std::string>& args, const std::string& folder, StandardInput how,
                         const Bytes& fileInput, const Launch& launch) {
    const std::string outPath = capture_ / "out";
    const std::string errPath = capture_ / "err";
    const std::string inPath = capture_ / "in";
    if (how == StandardInput::File) capture_.write("in", fileInput);
    int pipeFds[2] = {-1, -1};
    if (how == StandardInput::Pipe && ::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> words;
    if (launch.ordinaryUser && ::geteuid() == 0) {
        // The probe that tells whether the copy can be reached runs before
        // the copy is known good.
        const NobodysTool& copy = nobodysTool();
        words = copy.folder.empty() ? asNobody() : nobodysWords(copy);
        if (copy.folder.empty()) words.push_back(toolPath());
    } else {
        words.push_back(toolPath());
    }
    words.insert(words.end(), args.begin(), args.end());
    int errorPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    if (launch.out == StandardOutput::Pipe && ::pipe(outputPipe) != 0) throw std::runtime_error("pipe failed");
    if (launch.err == StandardError::ClosedPipe && ::pipe(errorPipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        if (how == StandardInput::File) in = ::open(inPath.c_str(), O_RDONLY);
        if (how == StandardInput::Pipe) {
            in = pipeFds[0];
            ::close(pipeFds[1]);
        }
        if (!launch.inputFile.empty()) in = ::open(launch.inputFile.c_str(), O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        for (const std::string& setting : launch.environment) ::putenv(const_cast<char*>(setting.c_str()));
        if (launch.err == StandardError::ClosedPipe) {
            ::close(errorPipe[0]);  // nobody reads it: the tool's first message meets a broken pipe
            ::dup2(errorPipe[1], STDERR_FILENO);
        } else {
            ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        }
        // After standard error, so that closing standard output leaves it closed.
        if (launch.out == StandardOutput::Closed) {
            ::close(STDOUT_FILENO);
        } else if (launch.out == StandardOutput::Pipe) {
            ::close(outputPipe[0]);
            ::dup2(outputPipe[1], STDOUT_FILENO);
        } else {
            const char* to = launch.out == StandardOutput::Full ? "/dev/full" : outPath.c_str();
            ::dup2(::open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        }
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        // The test itself may ignore SIGPIPE; the tool starts as a shell would start it.
        std::signal(SIGPIPE, SIG_DFL);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (how == StandardInput::Pipe) {
        ::close(pipeFds[0]);
        input_ = pipeFds[1];
    }
    if (outputPipe[0] >= 0) {
        ::close(outputPipe[1]);
        output_ = outputPipe[0];
    }
    if (errorPipe[0] >= 0) {
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
    }
    if (launch.killAfterSeconds > 0) {
        watchdog_ = ::fork();
        if (watchdog_ == 0) {
            // Holds none of the pipes open, so that their ends are seen.
            if (input_ >= 0) ::close(input_);
            if (output_ >= 0) ::close(output_);
            ::sleep(static_cast<unsigned>(launch.killAfterSeconds));
            ::kill(pid_, SIGKILL);
            ::_exit(0);
        }
    }
}

RunningTool::~RunningTool() {
    closeInput();
    if (pid_ > 0) wait();
}

void RunningTool::feed(const Bytes& bytes) {
    // The tool may stop reading before the end; that must not end us.
    std::signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (input_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

void RunningTool::closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

void RunningTool::signal(int number) { ::kill(pid_, number); }

ToolRun RunningTool::wait() {
    closeInput();
    std::string piped;
    char buffer[4096];
    for (ssize_t n; output_ >= 0 && (n = ::read(output_, buffer, sizeof buffer)) > 0;) piped.append(buffer, static_cast<size_t>(n));
    if (output_ >= 0) ::close(output_);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    if (watchdog_ > 0) {
        ::kill(watchdog_, SIGKILL);
        ::waitpid(watchdog_, nullptr, 0);
        watchdog_ = -1;
    }
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.maxRssKiB = usage.ru_maxrss;
    run.out = output_ >= 0 ? piped : readText(capture_ / "out");
    output_ = -1;
    run.err = readText(capture_ / "err");
    return run;
}

ToolRun runTool(const std::vector<std::string>& args, const std::string& folder, const Bytes& input,
                StandardInput how) {
    RunningTool tool(args, folder, how, input);
    if (how == StandardInput::Pipe) tool.feed(input);
    return tool.wait();
}

ToolRun runTool(const std::vector<std::string>& args, const std::string& folder, const Launch& launch) {
    RunningTool tool(args, folder, StandardInput::None, {}, launch);
    return tool.wait();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace clitest

// cdrpreview: writes the preview pictures of CDR drawings, describes them,
// and makes thumbnails.
#include <cerrno>
#include <cstring>

#include <cstdio>
#include <thread>

#include "command_line/job_plan.h"
#include "command_line/options.h"
#include "jobs/batch.h"
#include "report/reporter.h"
#include "system/output_file.h"
#include "system/platform.h"

using namespace cdrpreview;

namespace {

constexpr int kAllSucceeded = 0;
constexpr int kSomeFailed = 1;
constexpr int kWrongCommandLine = 2;

int wrongCommandLine(const std::string& error) {
    std::fprintf(stderr, "cdrpreview: %s\n%sTry 'cdrpreview --help' for more.\n", error.c_str(), usageText().c_str());
    return kWrongCommandLine;
}

// Flushes and closes standard output; false, with a message, when what was
// written to it did not all arrive. A picture that failed there has said so.
bool closeStandardOutput(int earlierError, bool toldAlready = false) {
    int error = earlierError;
    if (std::fclose(stdout) != 0 && error == 0 && !toldAlready) error = errno;
    if (error == 0) return true;
    std::fprintf(stderr, "cdrpreview: cannot write standard output: %s\n", std::strerror(error));
    return false;
}

int threadsFor(const Options& o) {
    if (o.jobs > 0) return o.jobs;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace

// The program, with its arguments in UTF-8 (on Windows from wmain).
int cdrpreviewMain(int argc, char** argv) {
    holdClosedStandardStreams();
    const ParsedCommandLine parsed = parseCommandLine(argc, argv);
    if (!parsed.error.empty()) return wrongCommandLine(parsed.error);
    const Options& o = parsed.options;
    if (o.help || o.version) {
        std::fputs((o.help ? helpText() : versionText()).c_str(), stdout);
        return closeStandardOutput(0) ? kAllSucceeded : kSomeFailed;
    }
    const Plan plan = planJobs(o);
    if (!plan.usageError.empty()) return wrongCommandLine(plan.usageError);

    settleNewFileMode();
    const int threads = threadsFor(o);
    removeTemporaryFilesOnSignals(threads);
    const bool progressBar = !o.quiet && plan.jobs.size() > 1 && isTerminal(2);
    Reporter reporter(plan.jobs.size(), progressBar, o.info);
    runJobs(plan.jobs, o, threads, reporter);
    if (!o.quiet && plan.jobs.size() > 1) reporter.summarize();
    const bool outputWhole = closeStandardOutput(reporter.outputError(), reporter.failedCount() > 0);
    return reporter.failedCount() > 0 || !outputWhole ? kSomeFailed : kAllSucceeded;
}

#ifndef _WIN32
int main(int argc, char** argv) { return cdrpreviewMain(argc, argv); }
#endif

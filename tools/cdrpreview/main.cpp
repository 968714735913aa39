// cdrpreview: writes the preview pictures of CDR drawings, describes them,
// and makes thumbnails.
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "batch.h"
#include "job_plan.h"
#include "options.h"
#include "output_file.h"
#include "reporter.h"

using namespace cdrpreview;

namespace {

constexpr int kAllSucceeded = 0;
constexpr int kSomeFailed = 1;
constexpr int kWrongCommandLine = 2;

int wrongCommandLine(const std::string& error) {
    std::fprintf(stderr, "cdrpreview: %s\n%sTry 'cdrpreview --help' for more.\n", error.c_str(), usageText().c_str());
    return kWrongCommandLine;
}

int threadsFor(const Options& o) {
    if (o.jobs > 0) return o.jobs;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = parseCommandLine(argc, argv);
    if (!parsed.error.empty()) return wrongCommandLine(parsed.error);
    const Options& o = parsed.options;
    if (o.help) {
        std::fputs(helpText().c_str(), stdout);
        return kAllSucceeded;
    }
    if (o.version) {
        std::fputs(versionText().c_str(), stdout);
        return kAllSucceeded;
    }
    const Plan plan = planJobs(o);
    if (!plan.usageError.empty()) return wrongCommandLine(plan.usageError);

    settleNewFileMode();
    removeTemporaryFilesOnSignals();
    const bool progressBar = !o.quiet && plan.jobs.size() > 1 && ::isatty(STDERR_FILENO);
    Reporter reporter(plan.jobs.size(), progressBar, o.info);
    runJobs(plan.jobs, o, threadsFor(o), reporter);
    if (!o.quiet && plan.jobs.size() > 1) reporter.summarize();
    return reporter.failedCount() > 0 ? kSomeFailed : kAllSucceeded;
}

// Runs the jobs, several at once.
#pragma once

#include <vector>

#include "../command_line/job_plan.h"
#include "../report/reporter.h"

namespace cdrpreview {

// Runs every job on up to threads threads, telling reporter of each.
void runJobs(const std::vector<Job>& jobs, const Options& options, int threads, Reporter& reporter);

}  // namespace cdrpreview

// One job from start to end: open the drawing, then describe its preview or
// write it as a picture.
#pragma once

#include "../command_line/job_plan.h"
#include "../report/outcome.h"

namespace cdrpreview {

Outcome runJob(const Job& job, const Options& options);

}  // namespace cdrpreview

// One job from start to end: open the drawing, then describe its preview or
// write it as a picture.
#pragma once

#include "../command_line/job_plan.h"
#include "../report/outcome.h"
#include "../system/output_folders.h"

namespace cdrpreview {

// folders: the output folders of the whole run, made once each.
Outcome runJob(const Job& job, const Options& options, OutputFolders& folders);

}  // namespace cdrpreview

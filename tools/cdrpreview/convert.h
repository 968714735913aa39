// One job from start to end: open the drawing, then describe its preview or
// write it as a picture.
#pragma once

#include "job_plan.h"
#include "outcome.h"

namespace cdrpreview {

Outcome runJob(const Job& job, const Options& options);

}  // namespace cdrpreview

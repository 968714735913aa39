// The permissions new pictures get.
#pragma once

#include <sys/types.h>

namespace cdrpreview {

// The mode a new file gets under the process's umask, as read by
// settleNewFileMode (declared in output_file.h).
mode_t newFileMode();

}  // namespace cdrpreview

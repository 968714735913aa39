// What the library's deliveries share: a failure with its reason, and the
// start of a delivery's rows.
#pragma once

#include <string>

#include "cdrpicture.hpp"

namespace cdrpicture {

Error failure(cdrp_status status, std::string message);

// The picture deliverable and the drawing's rows started over, or why not.
Error startRows(Drawing& drawing);

}  // namespace cdrpicture

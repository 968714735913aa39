// Why the reader refused a drawing, in a person's words. The reader only
// says no; this looks at the drawing's start itself to say why.
#pragma once

#include <string>

#include "cdrhost/stream.h"

namespace cdrpreview {

// Reads the first bytes of stream again (from its start) and names what is
// wrong: not a drawing, no preview, a preview form the reader does not take,
// or a preview cut short.
std::string explainRefusal(cdrhost::Stream& stream);

}  // namespace cdrpreview

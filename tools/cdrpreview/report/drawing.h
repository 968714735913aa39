// Drawings as the tool sees them: the picture library's, with the tool's
// names for their forms.
#pragma once

#include <cstdint>

#include "cdrpicture.hpp"

namespace cdrpreview {

using Drawing = cdrpicture::Drawing;
using PreviewDescription = cdrpicture::Description;

// "1-bit indices", "palette indices", "RGB".
const char* pixelKindName(int32_t pixelKind);

}  // namespace cdrpreview

// Drawings as the tool sees them: the picture library's, with the tool's
// names for their forms.
#pragma once

#include <cstdint>

#include "cdrpicture.hpp"

namespace cdrpreview {

using Drawing = cdrpicture::Drawing;
using PreviewDescription = cdrpicture::Description;

// "none", "RLE8", "RLE4", "bit fields".
const char* compressionName(int32_t compression);
// "1-bit indices", "palette indices", "RGB".
const char* pixelKindName(int32_t pixelKind);

}  // namespace cdrpreview

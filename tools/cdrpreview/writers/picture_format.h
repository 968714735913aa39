// The picture formats the tool writes.
#pragma once

namespace cdrpreview {

enum class Format { Png, Bmp, Ppm };

}  // namespace cdrpreview

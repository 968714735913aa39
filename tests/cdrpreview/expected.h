// The picture the reader delivers for a drawing, through the picture library:
// what the tool's output must show, pixel for pixel.
#pragma once

#include "cdr_builder.h"
#include "picture_files.h"

namespace clitest {

Picture expectedPicture(const cdrtest::Bytes& drawing, bool padMono = false);

// A drawing of each stored form, of a size that leaves partial bytes and
// row padding.
cdrtest::Bytes formDrawing(cdrtest::Form form, int32_t width = 13, int32_t height = 7);

}  // namespace clitest

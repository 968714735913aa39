// Why the rows of a run-length preview stopped before its last row: the
// picture's own end code (the rest is background, as the form has it), a
// jump the reader does not follow, or the data running out. Found by walking
// the codes again from the pixel data's start, skipping the pixels.
#pragma once

#include <cstdint>

#include "cdrhost/stream.h"

namespace cdrpreview {

enum class RunLengthStop { EndOfPicture, Jump, DataEnded, Unknown };

// compression is 1 (RLE8, whose jumps the reader does not follow) or 2
// (RLE4, whose jumps it follows). Unknown when the data cannot be read again
// or shows no reason within height rows.
RunLengthStop whyRunLengthRowsStopped(cdrhost::Stream& stream, int32_t pixelDataOffset, int32_t compression,
                                      int32_t height);

}  // namespace cdrpreview

// The stored forms the reader accepts and the row lengths they give.
#pragma once

#include <cstdint>

namespace cdr {

struct PixelForm {
    int32_t pixelKind;
    int32_t paletteCount;
    int32_t rowBytes;   // one delivered row
    int32_t stride;     // one stored row, raised to a multiple of 4
};

// Looks up bitCount and compression among the accepted forms and works out
// the row lengths for width. False when the form is not accepted or a length
// does not fit a signed 32-bit value.
bool choosePixelForm(int32_t bitCount, int32_t compression, int32_t width, PixelForm* form);

}  // namespace cdr

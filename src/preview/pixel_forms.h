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

enum class FormChoice : int32_t {
    Taken,
    FormNotTaken,  // bit count and compression not among the accepted forms
    RowTooLong,    // a whole stored row longer than one window fill, or a length past 32 bits
};

// Looks up bitCount and compression among the accepted forms and works out
// the row lengths for width; form is set when the choice is Taken.
FormChoice choosePixelForm(int32_t bitCount, int32_t compression, int32_t width, PixelForm* form);

}  // namespace cdr

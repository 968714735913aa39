#include "row_functions.h"
#include "row_progress.h"

namespace cdr {

// Every pixel is taken as 5 bits of red, 6 of green and 5 of blue, whatever
// masks the header stores, and widened to 8 bits each with truncation.
int32_t getRgb565Row(CDRobject* picture, uint8_t* dest) {
    CDRsrc* src = picture->src;
    if (!rowCallsAllowed(src) || src->row >= src->height) return -1;
    const int32_t result = src->height - src->row - 1;
    src->row += 1;

    const uint8_t* stored = takeStoredRow(src, 2 * src->width);
    if (stored == nullptr) return -1;
    // Three bytes a pixel cover the whole delivered row.
    for (int32_t i = 0; i < src->width; ++i) {
        const uint32_t v = stored[2 * i] | (static_cast<uint32_t>(stored[2 * i + 1]) << 8);
        uint8_t* pixel = dest + 3 * i;
        pixel[0] = static_cast<uint8_t>(((v >> 11) & 31) * 255 / 31);
        pixel[1] = static_cast<uint8_t>(((v >> 5) & 63) * 255 / 63);
        pixel[2] = static_cast<uint8_t>((v & 31) * 255 / 31);
    }
    return result;
}

}  // namespace cdr

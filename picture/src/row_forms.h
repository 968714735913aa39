// Delivered rows turned into the forms applications take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cdrpicture.h"

namespace cdrpicture {

struct RowShape {
    int32_t width;
    int32_t deliveredBits;  // 1, 4, 8 for indices, 24 for RGB
    size_t deliveredBytes;
    const std::vector<uint8_t>* palette;  // red, green, blue per entry
};

// Whether form is one of the forms, and any int as a form (unknown ones
// become CDRP_FORM_INVALID, never held in the enum).
inline bool formKnown(cdrp_form form) { return form >= CDRP_FORM_PACKED && form <= CDRP_FORM_BGRA8; }
inline cdrp_form formOf(int form) {
    return form >= CDRP_FORM_PACKED && form <= CDRP_FORM_BGRA8 ? static_cast<cdrp_form>(form) : CDRP_FORM_INVALID;
}

// Bytes of one row of form, or 0 when the shape does not take it.
size_t formRowBytes(const RowShape& shape, cdrp_form form);
void convertRow(const RowShape& shape, const uint8_t* delivered, cdrp_form form, uint8_t* out);

// The row of bytes bytes at dest copied into the rows - 1 rows after it,
// stride bytes apart: in blocks that double where the rows lie back to back.
void repeatRow(uint8_t* dest, size_t stride, size_t bytes, int64_t rows);
// rows blank rows of form at dest (a delivered row of zero bytes: palette
// entry 0, or black): one row made, then repeated.
void fillBlankRows(const RowShape& shape, cdrp_form form, uint8_t* dest, size_t stride, int64_t rows);

}  // namespace cdrpicture

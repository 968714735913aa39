/*
 * Converts one delivered row, either packed palette indices or RGB, into the form an application
 * asks for, and fills runs of blank rows. formRowBytes gives the size of a converted row and, by
 * 0, says that the shape does not take the form; callers need that answer before convertRow, which
 * does not check it. fillBlankRows converts a single zero row and lets repeatRow copy it.
 */
#include "row_forms.h"

#include <algorithm>
#include <cstring>

#include "cdrhost/indices.h"

namespace cdrpicture {

using cdrhost::indexAt;

namespace {

// The palette is read just for these shapes, so 24-bit rows can do without one.
bool indexed(const RowShape& s) { return s.deliveredBits != 24; }

// Palette entry i, or black past the palette's end.
const uint8_t* colourOf(const RowShape& s, uint32_t i) {
    // Static because its address is returned to the caller.
    static const uint8_t kBlack[3] = {0, 0, 0};
    const size_t at = 3 * static_cast<size_t>(i);
    // Entry 2 starts at byte 6 and needs a palette of at least 9 bytes; a partial last entry
    // counts as missing.
    return at + 3 <= s.palette->size() ? s.palette->data() + at : kBlack;
}

// Colours in red-green-blue order, or blue-green-red with swapped; with
// four channels an opaque alpha follows.
void toColours(const RowShape& s, const uint8_t* delivered, int channels, bool swapped, uint8_t* out) {
    const int64_t width = s.width;
    // Swapping exchanges the outer two channels: with first at 2, o[0] takes rgb[2] and o[2] takes
    // rgb[0], while green stays in the middle.
    const int first = swapped ? 2 : 0;
    for (int64_t x = 0; x < width; ++x) {
        const uint8_t* rgb = indexed(s) ? colourOf(s, indexAt(delivered, s.deliveredBits, x)) : delivered + 3 * x;
        uint8_t* o = out + channels * x;
        o[0] = rgb[first];
        o[1] = rgb[1];
        o[2] = rgb[2 - first];
        if (channels == 4) o[3] = 255;
    }
}

}  // namespace

size_t formRowBytes(const RowShape& s, cdrp_form form) {
    if (s.width <= 0) return 0;
    const auto width = static_cast<size_t>(s.width);
    switch (form) {
        case CDRP_FORM_PACKED: return indexed(s) ? s.deliveredBytes : 3 * width;
        // An RGB row has no indices to give, hence 0.
        case CDRP_FORM_INDEX8: return indexed(s) ? width : 0;
        case CDRP_FORM_RGB8:
        case CDRP_FORM_BGR8: return 3 * width;
        case CDRP_FORM_RGBA8:
        case CDRP_FORM_BGRA8: return 4 * width;
        case CDRP_FORM_INVALID: return 0;
    }
    // Reached by a value that is none of the enumerators.
    return 0;
}

void convertRow(const RowShape& s, const uint8_t* delivered, cdrp_form form, uint8_t* out) {
    switch (form) {
        case CDRP_FORM_PACKED:
            std::memcpy(out, delivered, formRowBytes(s, form));
            return;
        case CDRP_FORM_INDEX8:
            // Spreads packed indices to one byte per pixel, so eight 1-bit pixels become eight
            // bytes of 0 or 1.
            for (int64_t x = 0; x < s.width; ++x) out[x] = static_cast<uint8_t>(indexAt(delivered, s.deliveredBits, x));
            return;
        case CDRP_FORM_RGB8:
        case CDRP_FORM_RGBA8:
        case CDRP_FORM_BGR8:
        case CDRP_FORM_BGRA8:
            toColours(s, delivered, form == CDRP_FORM_RGBA8 || form == CDRP_FORM_BGRA8 ? 4 : 3,
                      form == CDRP_FORM_BGR8 || form == CDRP_FORM_BGRA8, out);
            return;
        case CDRP_FORM_INVALID:
            return;
    }
}

void repeatRow(uint8_t* dest, size_t stride, size_t bytes, int64_t rows) {
    if (rows <= 1) return;
    const auto count = static_cast<size_t>(rows);
    if (stride == bytes) {
        for (size_t done = 1; done < count;) {
            // For 10 rows the copies are 1, 2, 4 and then 2 rows. Copying no more than is done
            // keeps source and target apart, as memcpy requires.
            const size_t more = std::min(done, count - done);
            std::memcpy(dest + done * bytes, dest, more * bytes);
            done += more;
        }
        return;
    }
    // With a gap between rows, each is copied alone and the bytes in the gap stay untouched.
    for (size_t r = 1; r < count; ++r) std::memcpy(dest + r * stride, dest, bytes);
}

void fillBlankRows(const RowShape& s, cdrp_form form, uint8_t* dest, size_t stride, int64_t rows) {
    // Without this, the conversion below would write a row even when none was asked for.
    if (rows <= 0) return;
    const std::vector<uint8_t> blank(s.deliveredBytes, 0);
    convertRow(s, blank.data(), form, dest);
    repeatRow(dest, stride, formRowBytes(s, form), rows);
}

}  // namespace cdrpicture

#include "pixel_forms.h"

#include "../rows/window_sizes.h"
#include "compression_codes.h"

namespace cdr {
namespace {

struct AcceptedForm {
    int32_t bitCount;
    int32_t wholeRowCompression;   // rows stored whole: none, or bit fields at 16 bits
    int32_t runLengthCompression;  // rows stored as run lengths; the whole-row code again where there are none
    int32_t pixelKind;
    int32_t paletteCount;
};

//  bits  whole rows  run lengths  pixelKind  palette
constexpr AcceptedForm kAcceptedForms[] = {
    {1,  kNone,      kNone,       3,         2},
    {4,  kNone,      kRle4,       1,         16},
    {8,  kNone,      kRle8,       1,         256},
    {16, kBitFields, kBitFields,  4,         0},
    {24, kNone,      kNone,       4,         0},
};

constexpr int64_t kInt32Max = INT32_MAX;

const AcceptedForm* findForm(int32_t bitCount, int32_t compression) {
    for (const AcceptedForm& form : kAcceptedForms) {
        if (form.bitCount == bitCount &&
            (form.wholeRowCompression == compression || form.runLengthCompression == compression)) {
            return &form;
        }
    }
    return nullptr;
}

// Delivered and stored row lengths of a non-negative width, in 64 bits.
void rowLengths(int32_t bitCount, int64_t width, int64_t* delivered, int64_t* stored) {
    switch (bitCount) {
        case 1: *delivered = (width + 7) / 8; *stored = *delivered; break;
        case 4: *delivered = (width + 1) / 2; *stored = *delivered; break;
        case 8: *delivered = width; *stored = width; break;
        case 16: *delivered = 3 * width; *stored = 2 * width; break;
        default: *delivered = 3 * width; *stored = *delivered; break;
    }
}

}  // namespace

FormChoice choosePixelForm(int32_t bitCount, int32_t compression, int32_t width, PixelForm* form) {
    const AcceptedForm* accepted = findForm(bitCount, compression);
    if (accepted == nullptr) return FormChoice::FormNotTaken;

    int64_t delivered = 0;
    int64_t stored = 0;
    if (width > 0) rowLengths(bitCount, width, &delivered, &stored);
    const int64_t stride = (stored + 3) / 4 * 4;
    if (delivered > kInt32Max || stride > kInt32Max) return FormChoice::RowTooLong;
    // A whole stored row must fit one window fill; run-length rows never
    // ask the window for more than one code's bytes.
    const bool wholeRows = compression == kNone || compression == kBitFields;
    if (wholeRows && stride > kWindowFillBytes) return FormChoice::RowTooLong;

    form->pixelKind = accepted->pixelKind;
    form->paletteCount = accepted->paletteCount;
    form->rowBytes = static_cast<int32_t>(delivered);
    form->stride = static_cast<int32_t>(stride);
    return FormChoice::Taken;
}

}  // namespace cdr

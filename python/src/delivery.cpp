// Delivery of a preview's picture through the picture library's calls; see
// delivery.h.
#include "delivery.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace cdrpy {

namespace {

// A band of about this many bytes: few calls, and the memory a band of
// rows that never arrives would cover stays small.
constexpr size_t kBandBytes = 1024 * 1024;

void setReason(cdrp_error* error, int status, const char* message) {
    error->status = status;
    error->rows_arrived = 0;
    std::strncpy(error->message, message, sizeof error->message - 1);
    error->message[sizeof error->message - 1] = '\0';
}

}  // namespace

const char* modeOf(int pixelKind) {
    switch (pixelKind) {
        case CDRP_PIXELS_MONO_INDICES: return "1";
        case CDRP_PIXELS_INDICES: return "P";
        default: return "RGB";
    }
}

int formOf(int pixelKind) {
    switch (pixelKind) {
        case CDRP_PIXELS_MONO_INDICES: return CDRP_FORM_PACKED;
        case CDRP_PIXELS_INDICES: return CDRP_FORM_INDEX8;
        default: return CDRP_FORM_RGB8;
    }
}

bool stoppedEarly(int status) { return status == CDRP_ENDED_EARLY || status == CDRP_RUN_LENGTH_JUMP; }

bool pictureBytes(cdrp_drawing* drawing, int form, size_t* stride, size_t* total, cdrp_error* error) {
    *stride = *total = 0;
    if (cdrp_deliverable(drawing, error) != CDRP_OK) return false;
    const cdrp_description* description = cdrp_describe(drawing);
    const size_t rowBytes = cdrp_row_bytes(drawing, form);
    const uint64_t height = description->height > 0 ? static_cast<uint64_t>(description->height) : 0;
    if (rowBytes == 0 || height == 0) {
        setReason(error, CDRP_BAD_ARGUMENT, "the picture does not come in that form");
        return false;
    }
    // Python's sizes are signed: the picture must fit below their largest.
    const uint64_t most = static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if (static_cast<uint64_t>(rowBytes) > most / height) {
        setReason(error, CDRP_NO_MEMORY, "the picture is larger than memory can hold");
        return false;
    }
    *stride = rowBytes;
    *total = rowBytes * static_cast<size_t>(height);
    return true;
}

int deliverPicture(cdrp_drawing* drawing, int form, uint8_t* out, size_t stride, bool partial, cdrp_error* error) {
    *error = cdrp_error{};
    cdrp_rewind(drawing);  // a rewind that fails is told by the first read
    if (partial) return cdrp_read_picture(drawing, form, out, stride, error);

    const cdrp_description* description = cdrp_describe(drawing);
    const int32_t height = description->height;
    const int32_t bandRows =
        static_cast<int32_t>(std::clamp<size_t>(kBandBytes / std::max<size_t>(stride, 1), 1, height > 0 ? height : 1));
    int32_t given = 0;  // rows placed, from the bottom
    for (;;) {
        // The next band's top is known beforehand: its rows go straight to
        // their place in the picture.
        const int32_t rows = std::min(bandRows, height - given);
        const int32_t top = height - given - rows;
        cdrp_band band = {};
        const int more = cdrp_next_band(drawing, form, out + static_cast<size_t>(top) * stride, stride, bandRows,
                                        &band, error);
        if (more < 0) return error->status != CDRP_OK ? error->status : CDRP_READ_FAILED;
        if (more == 0) break;
        if (band.top != top || band.rows != rows) {
            setReason(error, CDRP_BAD_ARGUMENT, "the bands did not come bottom band first");
            return CDRP_BAD_ARGUMENT;
        }
        given += rows;
    }
    if (error->status == CDRP_OK && given != height) {
        setReason(error, CDRP_READ_FAILED, "the picture's bands ended before its last row");
        return CDRP_READ_FAILED;
    }
    return error->status;
}

int verifyPicture(cdrp_drawing* drawing, bool partial, cdrp_error* error) {
    *error = cdrp_error{};
    const int status = cdrp_verify(drawing, error);
    return partial && stoppedEarly(status) ? CDRP_OK : status;
}

}  // namespace cdrpy

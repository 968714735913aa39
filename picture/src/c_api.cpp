// The C API: handles over Drawing, errors copied into the caller's record,
// nothing thrown across.
#include <cstring>
#include <new>

#include "cdrpicture.h"
#include "cdrpicture.hpp"
#include "cdrpicture_scaler.hpp"
#include "refusal_reason.h"

// Wraps each Drawing in a heap handle so that C callers can open, query, read and close it. The
// open functions go through opened, which makes the handle and returns null on failure; the
// reading calls and cdrp_rewind go through delivered, which rejects a null handle and turns an
// Error into a status. Both copy the outcome into the caller's record and turn a failed allocation
// into CDRP_NO_MEMORY. The handle is the sole owner of its Drawing, so cdrp_close ends both. Small
// helpers for statuses, signatures and names need no handle.
struct cdrp_drawing {
    std::unique_ptr<cdrpicture::Drawing> drawing;
};

namespace {

using cdrpicture::Error;

// A form as the C caller gave it: any int. Unknown ones become a value the
// library refuses without ever holding it in the enum.
cdrp_form formOf(int form) {
    return form >= CDRP_FORM_PACKED && form <= CDRP_FORM_RGBA8 ? static_cast<cdrp_form>(form) : CDRP_FORM_INVALID;
}

// A null record is allowed and skipped. Successes are copied too, so a record reused between calls
// doesn't keep an old failure.
void copyError(const Error& from, cdrp_error* to) {
    if (to == nullptr) return;
    to->status = from.status;
    to->rows_arrived = from.rowsArrived;
    // One byte is kept back for the terminator, so a longer message is cut short rather than
    // overrunning the array.
    const size_t n = std::min(from.message.size(), sizeof to->message - 1);
    std::memcpy(to->message, from.message.data(), n);
    to->message[n] = '\0';
}

Error simple(cdrp_status status, const char* message) {
    Error e;
    e.status = status;
    e.message = message;
    return e;
}


cdrpicture::Options optionsOf(const cdrp_options* options) {
    cdrpicture::Options o;
    // Only exactly 1 turns padding on; any other value counts as off. Null options give no padding
    // and a maxPixels of 0, the default limit.
    o.padMono = options != nullptr && options->pad_mono == 1;
    o.maxPixels = options != nullptr ? options->max_pixels : 0;
    return o;
}

// Runs open, turning a failed allocation into a status.
template <typename Open>
cdrp_drawing* opened(cdrp_error* error, Open open) {
    try {
        Error e;
        auto drawing = open(&e);
        copyError(e, error);
        if (!drawing) return nullptr;
        // If this allocation fails, the unique_ptr still closes the drawing, and the handler
        // replaces the OK already copied into the record.
        return new cdrp_drawing{std::move(drawing)};
    } catch (const std::bad_alloc&) {
        copyError(simple(CDRP_NO_MEMORY, "not enough memory to open the drawing"), error);
        return nullptr;
    }
}

template <typename Read>
int delivered(cdrp_drawing* d, cdrp_error* error, Read read) {
    if (d == nullptr) {
        copyError(simple(CDRP_BAD_ARGUMENT, "no drawing"), error);
        return CDRP_BAD_ARGUMENT;
    }
    try {
        const Error e = read(*d->drawing);
        copyError(e, error);
        // Early ends come back here as well as failures, so a status other than OK doesn't by
        // itself mean that nothing was delivered.
        return e.status;
    } catch (const std::bad_alloc&) {
        copyError(simple(CDRP_NO_MEMORY, "not enough memory for its preview"), error);
        return CDRP_NO_MEMORY;
    }
}

}  // namespace

extern "C" {

cdrp_drawing* cdrp_open_path(const char* path, const cdrp_options* options, cdrp_error* error) {
    // Checked before the call because openPath takes a std::string, which must not be built from a
    // null pointer.
    if (path == nullptr) {
        copyError(simple(CDRP_BAD_ARGUMENT, "no path given"), error);
        return nullptr;
    }
    return opened(error, [&](Error* e) { return cdrpicture::Drawing::openPath(path, optionsOf(options), e); });
}

cdrp_drawing* cdrp_open_memory(const void* bytes, size_t size, const cdrp_options* options, cdrp_error* error) {
    return opened(error, [&](Error* e) { return cdrpicture::Drawing::openMemory(bytes, size, optionsOf(options), e); });
}

cdrp_drawing* cdrp_open_callbacks(const cdrp_callbacks* callbacks, const cdrp_options* options, cdrp_error* error) {
    if (callbacks == nullptr || callbacks->read == nullptr) {
        copyError(simple(CDRP_BAD_ARGUMENT, "no read callback given"), error);
        return nullptr;
    }
    // The lambdas hold this copy, so the caller's struct may go once the call returns; whatever
    // user points to must last as long as the drawing reads from it.
    const cdrp_callbacks c = *callbacks;
    cdrpicture::Source source;
    source.read = [c](void* dest, size_t count) { return c.read(c.user, dest, count); };
    // The C callback reports success as 0, Source as true. Without a callback, seek stays empty,
    // which marks the source as unable to seek.
    if (c.seek != nullptr) source.seek = [c](int64_t position) { return c.seek(c.user, position) == 0; };
    return opened(error, [&](Error* e) { return cdrpicture::Drawing::openSource(std::move(source), optionsOf(options), e); });
}

void cdrp_close(cdrp_drawing* drawing) { delete drawing; }

const cdrp_description* cdrp_describe(const cdrp_drawing* drawing) {
    // Nothing is copied: the pointer refers to the drawing's own description, and the caller must
    // not free it.
    return drawing == nullptr ? nullptr : &drawing->drawing->plainDescription();
}

int cdrp_deliverable(const cdrp_drawing* drawing, cdrp_error* error) {
    const Error e = drawing == nullptr ? simple(CDRP_BAD_ARGUMENT, "no drawing") : drawing->drawing->deliverable();
    copyError(e, error);
    return e.status;
}

size_t cdrp_row_bytes(const cdrp_drawing* drawing, int form) {
    // Zero stands for every refusal: no handle, an unknown form, a picture that can't be
    // delivered, or one that doesn't take the form.
    if (drawing == nullptr || formOf(form) == CDRP_FORM_INVALID) return 0;
    if (drawing->drawing->deliverable().failed()) return 0;
    return drawing->drawing->rowBytes(formOf(form));
}

int cdrp_read_picture(cdrp_drawing* drawing, int form, void* dest, size_t stride, cdrp_error* error) {
    return delivered(drawing, error, [&](cdrpicture::Drawing& d) {
        return d.readPicture(formOf(form), static_cast<uint8_t*>(dest), stride);
    });
}

int cdrp_read_band(cdrp_drawing* drawing, int form, void* dest, size_t stride, int32_t max_rows,
                   cdrp_band* band, cdrp_error* error) {
    // Stays -1 when the lambda never runs or an allocation throws before readBand returns.
    int result = -1;
    const int status = delivered(drawing, error, [&](cdrpicture::Drawing& d) {
        Error e;
        result = d.readBand(formOf(form), static_cast<uint8_t*>(dest), stride, max_rows, band, &e);
        return e;
    });
    // An early end is below CDRP_NO_PREVIEW, so readBand's result is kept and the reason is left
    // in the error record.
    return status >= CDRP_NO_PREVIEW ? -1 : result;
}

int cdrp_rewind(cdrp_drawing* drawing) {
    return delivered(drawing, nullptr, [](cdrpicture::Drawing& d) {
        return d.rewind() ? Error{} : simple(CDRP_READ_FAILED, "the drawing cannot be read again");
    });
}

void cdrp_fit_within(int32_t width, int32_t height, int32_t max_side, int32_t* out_width, int32_t* out_height) {
    // Sizes that aren't positive pass through unchanged, since fitWithin clamps to 1..max_side and
    // needs that range to be valid. For 4000 x 3000 and a max_side of 1000 the scale is 0.25,
    // giving 1000 x 750.
    const cdrpicture::Size size = max_side > 0 && width > 0 && height > 0
                                      ? cdrpicture::fitWithin({width, height}, max_side)
                                      : cdrpicture::Size{width, height};
    if (out_width != nullptr) *out_width = size.width;
    if (out_height != nullptr) *out_height = size.height;
}

int cdrp_read_scaled(cdrp_drawing* drawing, int form, int32_t width, int32_t height, void* dest, size_t stride,
                     cdrp_error* error) {
    return delivered(drawing, error, [&](cdrpicture::Drawing& d) {
        return d.readScaled(formOf(form), width, height, static_cast<uint8_t*>(dest), stride);
    });
}

const char* cdrp_status_name(int status) { return cdrpicture::statusText(status); }

int cdrp_is_not_a_drawing(int status) { return cdrpicture::isNotADrawing(status) ? 1 : 0; }

int cdrp_looks_like_drawing(const void* bytes, size_t size) {
    return cdrpicture::looksLikeDrawing(bytes, size) ? 1 : 0;
}

const char* cdrp_compression_name(int compression) {
    // Outlives the call so that a name built in it can be returned; a later call on the same
    // thread may overwrite it, while other threads have their own.
    thread_local char buffer[32];
    return cdrpicture::compressionText(compression, buffer);
}

const char* cdrp_version(void) { return CDRPICTURE_VERSION; }

}  // extern "C"

namespace cdrpicture {

bool isNotADrawing(int status) {
    return status == CDRP_TOO_SHORT || status == CDRP_NOT_RIFF || status == CDRP_OTHER_RIFF;
}

bool looksLikeDrawing(const void* bytes, size_t size) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    // Null and size are tested before any byte is read. Bytes 4 to 7, the RIFF length, are
    // skipped, and the byte after "CDR" isn't compared.
    return b != nullptr && size >= CDRP_SIGNATURE_BYTES && std::memcmp(b, "RIFF", 4) == 0 &&
           std::memcmp(b + 8, "CDR", 3) == 0;
}

std::string compressionName(int compression) {
    char buffer[32];
    // The return value is a std::string, so the text is copied out before the local buffer goes.
    return compressionText(compression, buffer);
}

}  // namespace cdrpicture

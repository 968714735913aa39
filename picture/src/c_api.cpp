// The C API: handles over Drawing, errors copied into the caller's record,
// nothing thrown across.
#include <cstring>
#include <new>

#include "cdrpicture.h"
#include "cdrpicture.hpp"
#include "cdrpicture_scaler.hpp"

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

void copyError(const Error& from, cdrp_error* to) {
    if (to == nullptr) return;
    to->status = from.status;
    to->rows_arrived = from.rowsArrived;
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
    o.padMono = options != nullptr && options->pad_mono == 1;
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
        return e.status;
    } catch (const std::bad_alloc&) {
        copyError(simple(CDRP_NO_MEMORY, "not enough memory for its preview"), error);
        return CDRP_NO_MEMORY;
    }
}

}  // namespace

extern "C" {

cdrp_drawing* cdrp_open_path(const char* path, const cdrp_options* options, cdrp_error* error) {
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
    const cdrp_callbacks c = *callbacks;
    cdrpicture::Source source;
    source.read = [c](void* dest, size_t count) { return c.read(c.user, dest, count); };
    if (c.seek != nullptr) source.seek = [c](int64_t position) { return c.seek(c.user, position) == 0; };
    return opened(error, [&](Error* e) { return cdrpicture::Drawing::openSource(std::move(source), optionsOf(options), e); });
}

void cdrp_close(cdrp_drawing* drawing) { delete drawing; }

const cdrp_description* cdrp_describe(const cdrp_drawing* drawing) {
    return drawing == nullptr ? nullptr : &drawing->drawing->plainDescription();
}

size_t cdrp_row_bytes(const cdrp_drawing* drawing, int form) {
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
    int result = -1;
    const int status = delivered(drawing, error, [&](cdrpicture::Drawing& d) {
        Error e;
        result = d.readBand(formOf(form), static_cast<uint8_t*>(dest), stride, max_rows, band, &e);
        return e;
    });
    return status >= CDRP_NOT_A_DRAWING ? -1 : result;
}

int cdrp_rewind(cdrp_drawing* drawing) {
    return delivered(drawing, nullptr, [](cdrpicture::Drawing& d) {
        return d.rewind() ? Error{} : simple(CDRP_READ_FAILED, "the drawing cannot be read again");
    });
}

void cdrp_fit_within(int32_t width, int32_t height, int32_t max_side, int32_t* out_width, int32_t* out_height) {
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

const char* cdrp_status_name(int status) {
    switch (status) {
        case CDRP_OK: return "ok";
        case CDRP_ENDED_EARLY: return "its preview ends early";
        case CDRP_RUN_LENGTH_JUMP: return "its preview uses a run-length jump (delta code), which the reader does not follow";
        case CDRP_NOT_A_DRAWING: return "not a CDR drawing with a preview";
        case CDRP_HEADER_CUT_SHORT: return "the drawing ends before or inside its preview's header";
        case CDRP_NOT_A_BITMAP: return "its preview is not a bitmap the reader takes";
        case CDRP_FORM_NOT_TAKEN: return "the reader does not take its preview's form";
        case CDRP_TOO_WIDE: return "its preview is wider than the reader takes";
        case CDRP_DAMAGED: return "the drawing ends inside its preview's palette, or its preview's header is damaged";
        case CDRP_NO_PIXELS: return "its preview has no pixels";
        case CDRP_TOP_DOWN: return "its preview stores its rows top row first, which the reader does not deliver";
        case CDRP_READ_FAILED: return "the drawing cannot be read";
        case CDRP_NO_MEMORY: return "not enough memory";
        case CDRP_BAD_ARGUMENT: return "a wrong argument";
        default: return "unknown status";
    }
}

const char* cdrp_version(void) { return CDRPICTURE_VERSION; }

}  // extern "C"

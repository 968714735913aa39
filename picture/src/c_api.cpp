// The C API: handles over Drawing, errors copied into the caller's record.
// Nothing is thrown across: every entry point turns what C++ can throw (a
// failed allocation above all) into a status.
#include <cstring>
#include <new>
#include <stdexcept>

#include "cdrpicture.h"
#include "cdrpicture.hpp"
#include "cdrpicture_scaler.hpp"
#include "refusal_reason.h"
#include "row_forms.h"

// Turns plain C calls into calls on a C++ Drawing that the handle owns through a unique_ptr.
// Opening goes through opened and reading through delivered; both run their work inside guarded
// and fill the caller's error record from the Error the Drawing reports. Band calls put bandCall
// on top, because their result is 1, 0 or -1 and not a status. A handle comes from one of the open
// calls, is passed to the others and ends with cdrp_close. The last functions are small helpers of
// the C++ interface, which the C entry points use as well.
struct cdrp_drawing {
    std::unique_ptr<cdrpicture::Drawing> drawing;
};

namespace {

using cdrpicture::Error;
using cdrpicture::formOf;

// Also called on success, so a record used before is overwritten with status OK and an empty
// message. A message too long for the record is cut to leave room for the terminator.
void copyError(const Error& from, cdrp_error* to) {
    if (to == nullptr) return;
    to->status = from.status;
    to->rows_arrived = from.rowsArrived;
    const size_t n = std::min(from.message.size(), sizeof to->message - 1);
    std::memcpy(to->message, from.message.data(), n);
    to->message[n] = '\0';
}

// A reason in static text, copied without allocating: it is also what is
// said when allocating has failed.
void copySimple(cdrp_status status, const char* message, cdrp_error* to) {
    if (to == nullptr) return;
    to->status = status;
    to->rows_arrived = 0;
    std::strncpy(to->message, message, sizeof to->message - 1);
    // strncpy writes no terminator when the text fills the count it was given, so the last byte is
    // set here.
    to->message[sizeof to->message - 1] = '\0';
}

// Runs work, turning anything thrown into a status with its reason: the
// status returned, or status's own value on success.
template <typename Work>
int guarded(cdrp_error* error, const char* noMemory, Work work) {
    // The handlers use copySimple, not copyError with a std::string, since building a message
    // could throw again just when memory has run out.
    try {
        return work();
    } catch (const std::bad_alloc&) {
        copySimple(CDRP_NO_MEMORY, noMemory, error);
        return CDRP_NO_MEMORY;
    } catch (const std::length_error&) {
        copySimple(CDRP_NO_MEMORY, noMemory, error);
        return CDRP_NO_MEMORY;
    } catch (...) {
        copySimple(CDRP_READ_FAILED, "the drawing cannot be read: an unexpected failure", error);
        return CDRP_READ_FAILED;
    }
}

// Null options give no padding and maxPixels 0, which stands for the default limit, not for no
// limit. Only a pad_mono of exactly 1 turns padding on; 2, for example, leaves it off.
cdrpicture::Options optionsOf(const cdrp_options* options) {
    cdrpicture::Options o;
    o.padMono = options != nullptr && options->pad_mono == 1;
    o.maxPixels = options != nullptr ? options->max_pixels : 0;
    return o;
}

// Returns null on every failure, with the reason in error. The status from guarded is dropped, as
// the null pointer already tells the caller.
template <typename Open>
cdrp_drawing* opened(cdrp_error* error, Open open) {
    cdrp_drawing* made = nullptr;
    guarded(error, "not enough memory to open the drawing", [&] {
        Error e;
        auto drawing = open(&e);
        copyError(e, error);
        // If this allocation throws, made is still null, the local unique_ptr frees the Drawing,
        // and guarded replaces the status copied just above with CDRP_NO_MEMORY.
        if (drawing) made = new cdrp_drawing{std::move(drawing)};
        return e.status;
    });
    return made;
}

// The null check comes first because read is handed a reference to the Drawing. An early end is
// copied to error like a failure, with the count of rows that arrived.
template <typename Read>
int delivered(cdrp_drawing* d, cdrp_error* error, Read read) {
    if (d == nullptr) {
        copySimple(CDRP_BAD_ARGUMENT, "no drawing", error);
        return CDRP_BAD_ARGUMENT;
    }
    return guarded(error, "not enough memory for its preview", [&] {
        const Error e = read(*d->drawing);
        copyError(e, error);
        return static_cast<int>(e.status);
    });
}

// A band call's result (1, 0 or -1) through delivered, which gives statuses.
template <typename Band>
int bandCall(cdrp_drawing* drawing, cdrp_error* error, Band band) {
    // Stays -1 when band never runs (no drawing) or throws before giving a result.
    int result = -1;
    const int status = delivered(drawing, error, [&](cdrpicture::Drawing& d) {
        Error e;
        result = band(d, &e);
        return e;
    });
    // The same threshold as Error::failed(): an early end lies below it, so the band's own result
    // is returned while error still carries the reason.
    return status >= CDRP_NO_PREVIEW ? -1 : result;
}

}  // namespace

extern "C" {

cdrp_drawing* cdrp_open_path(const char* path, const cdrp_options* options, cdrp_error* error) {
    // Must come before openPath, whose std::string parameter cannot be built from a null pointer.
    if (path == nullptr) {
        copySimple(CDRP_BAD_ARGUMENT, "no path given", error);
        return nullptr;
    }
    return opened(error, [&](Error* e) { return cdrpicture::Drawing::openPath(path, optionsOf(options), e); });
}

cdrp_drawing* cdrp_open_memory(const void* bytes, size_t size, const cdrp_options* options, cdrp_error* error) {
    return opened(error, [&](Error* e) { return cdrpicture::Drawing::openMemory(bytes, size, optionsOf(options), e); });
}

cdrp_drawing* cdrp_open_callbacks(const cdrp_callbacks* callbacks, const cdrp_options* options, cdrp_error* error) {
    if (callbacks == nullptr || callbacks->read == nullptr) {
        copySimple(CDRP_BAD_ARGUMENT, "no read callback given", error);
        return nullptr;
    }
    // The struct is copied and the lambdas hold that copy, so the caller's struct may go away
    // after this call. Only the user pointer itself is copied; what it points to must last as long
    // as the callbacks can be called.
    const cdrp_callbacks c = *callbacks;
    return opened(error, [&](Error* e) {
        cdrpicture::Source source;
        source.read = [c](void* dest, size_t count) { return c.read(c.user, dest, count); };
        // The C callback says 0 for success, while Source::seek wants true. Without a callback,
        // seek stays empty, which marks a source that cannot seek.
        if (c.seek != nullptr) source.seek = [c](int64_t position) { return c.seek(c.user, position) == 0; };
        return cdrpicture::Drawing::openSource(std::move(source), optionsOf(options), e);
    });
}

// A null handle is allowed, since deleting null does nothing.
void cdrp_close(cdrp_drawing* drawing) { delete drawing; }

// Gives the address of the drawing's own record, not a copy, so the caller must not free it.
const cdrp_description* cdrp_describe(const cdrp_drawing* drawing) {
    return drawing == nullptr ? nullptr : &drawing->drawing->plainDescription();
}

// Repeats the null check of delivered, which takes a handle that is not const.
int cdrp_deliverable(const cdrp_drawing* drawing, cdrp_error* error) {
    if (drawing == nullptr) {
        copySimple(CDRP_BAD_ARGUMENT, "no drawing", error);
        return CDRP_BAD_ARGUMENT;
    }
    return guarded(error, "not enough memory", [&] {
        const Error e = drawing->drawing->deliverable();
        copyError(e, error);
        return static_cast<int>(e.status);
    });
}

size_t cdrp_row_bytes(const cdrp_drawing* drawing, int form) {
    if (drawing == nullptr || formOf(form) == CDRP_FORM_INVALID) return 0;
    // Stays 0 if the work throws, so a failure looks the same to the caller as a form the picture
    // does not take.
    size_t bytes = 0;
    guarded(nullptr, "", [&] {
        if (!drawing->drawing->deliverable().failed()) bytes = drawing->drawing->rowBytes(formOf(form));
        return 0;
    });
    return bytes;
}

int cdrp_read_picture(cdrp_drawing* drawing, int form, void* dest, size_t stride, cdrp_error* error) {
    return delivered(drawing, error, [&](cdrpicture::Drawing& d) {
        return d.readPicture(formOf(form), static_cast<uint8_t*>(dest), stride);
    });
}

int cdrp_read_band(cdrp_drawing* drawing, int form, void* dest, size_t stride, int32_t max_rows,
                   cdrp_band* band, cdrp_error* error) {
    return bandCall(drawing, error, [&](cdrpicture::Drawing& d, Error* e) {
        return d.readBand(formOf(form), static_cast<uint8_t*>(dest), stride, max_rows, band, e);
    });
}

int cdrp_next_band(cdrp_drawing* drawing, int form, void* dest, size_t stride, int32_t max_rows,
                   cdrp_band* band, cdrp_error* error) {
    return bandCall(drawing, error, [&](cdrpicture::Drawing& d, Error* e) {
        return d.nextBand(formOf(form), static_cast<uint8_t*>(dest), stride, max_rows, band, e);
    });
}

int cdrp_verify(cdrp_drawing* drawing, cdrp_error* error) {
    return delivered(drawing, error, [](cdrpicture::Drawing& d) { return d.verify(); });
}

int64_t cdrp_bytes_for_rows(const cdrp_drawing* drawing, int* exact) {
    // Set before anything can return or throw, so the caller never reads an unset value.
    if (exact != nullptr) *exact = 0;
    if (drawing == nullptr) return 0;
    int64_t bytes = 0;
    guarded(nullptr, "", [&] {
        bool isExact = false;
        bytes = drawing->drawing->bytesForRows(&isExact);
        // A count of 0 is never reported as exact, even when bytesForRows says so.
        if (exact != nullptr) *exact = isExact && bytes > 0 ? 1 : 0;
        return 0;
    });
    return bytes;
}

// No lengths are passed, so none can be checked: packed must hold one delivered row (the
// description's row bytes) and out must have cdrp_row_bytes bytes for the same form.
int cdrp_convert_row(const cdrp_drawing* drawing, const void* packed, int form, void* out) {
    if (drawing == nullptr || packed == nullptr || out == nullptr) return CDRP_BAD_ARGUMENT;
    const cdrpicture::Drawing& d = *drawing->drawing;
    const cdrp_form f = formOf(form);
    // No rows for a picture that is not deliverable: the caller's rows are
    // cdrp_row_bytes long, which is then 0.
    if (f == CDRP_FORM_INVALID || cdrp_row_bytes(drawing, form) == 0) return CDRP_BAD_ARGUMENT;
    d.convertRow(static_cast<const uint8_t*>(packed), f, static_cast<uint8_t*>(out));
    return CDRP_OK;
}

int cdrp_rewind(cdrp_drawing* drawing) {
    return delivered(drawing, nullptr, [](cdrpicture::Drawing& d) {
        Error e;
        if (!d.rewind()) {
            e.status = CDRP_READ_FAILED;
            e.message = "the drawing cannot be read again";
        }
        return e;
    });
}

void cdrp_fit_within(int32_t width, int32_t height, int32_t max_side, int32_t* out_width, int32_t* out_height) {
    // With any argument zero or negative the size comes back unchanged; fitWithin clamps to the
    // range 1 to max_side, which needs max_side to be at least 1. For example, 4000 x 3000 into
    // 256 has scale 0.064 and gives 256 x 192, and 5000 x 3 into 100 gives 100 x 1, as a side
    // never drops to 0.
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

const char* cdrp_status_id(int status) { return cdrpicture::statusId(status); }

int cdrp_is_not_a_drawing(int status) { return cdrpicture::isNotADrawing(status) ? 1 : 0; }

int cdrp_refusal_may_change(int status, const void* bytes, size_t size) {
    return cdrpicture::refusalMayChange(status, static_cast<const uint8_t*>(bytes), static_cast<int64_t>(size)) ? 1
                                                                                                               : 0;
}

int cdrp_looks_like_drawing(const void* bytes, size_t size) {
    return cdrpicture::looksLikeDrawing(bytes, size) ? 1 : 0;
}

const char* cdrp_compression_name(int compression) {
    // The returned text may lie in this buffer, so it has to outlive the call. Each thread has its
    // own; a later call on the same thread may overwrite it, so copy the text to keep it.
    thread_local char buffer[32];
    return cdrpicture::compressionText(compression, buffer);
}

const char* cdrp_compression_id(int compression) { return cdrpicture::compressionId(compression); }

const char* cdrp_version(void) { return CDRPICTURE_VERSION; }

}  // extern "C"

namespace cdrpicture {

bool isNotADrawing(int status) {
    return status == CDRP_TOO_SHORT || status == CDRP_NOT_RIFF || status == CDRP_OTHER_RIFF;
}

bool looksLikeDrawing(const void* bytes, size_t size) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    // The order matters: null and size are tested before any byte is read. Bytes 4 to 7, the RIFF
    // length, are not compared, nor is the byte after "CDR", so any fourth character there passes,
    // while a RIFF file of type "WAVE" does not.
    return b != nullptr && size >= CDRP_SIGNATURE_BYTES && std::memcmp(b, "RIFF", 4) == 0 &&
           std::memcmp(b + 8, "CDR", 3) == 0;
}

std::string compressionName(int compression) {
    char buffer[32];
    // The std::string is built from the text before the local buffer goes away, so this result,
    // unlike that of cdrp_compression_name, belongs to the caller.
    return compressionText(compression, buffer);
}

}  // namespace cdrpicture

/*
 * The WebAssembly side of readPreview (cdrreader.mjs). The drawing's bytes
 * stay in JavaScript: the picture library reads them through callbacks a
 * slice at a time, and the picture goes back to JavaScript in bands of RGBA
 * rows. The heap holds the reader's window and one band, never the drawing
 * nor the whole picture.
 *
 * Each call is named by a number JavaScript chose; the hooks below find that
 * call's bytes and output by it, so calls share nothing.
 */
#include <emscripten.h>
#include <stdint.h>
#include <stdlib.h>

#include "cdrpicture.h"

/* The hooks cdrreader.mjs puts on the module object. None throws into the
 * module: each catches and answers with a count or a flag. */

/* Copies up to count bytes from position on into dest; the count copied,
 * 0 at the end, -1 when the bytes are gone. */
EM_JS(int, cdrweb_fill, (int call, double position, void* dest, int count), {
    return Module["cdrwebFill"](call, position, dest, count);
});

/* Makes the call's output for a picture of width x height; 0 when it cannot
 * (the hook then keeps its own reason). */
EM_JS(int, cdrweb_begin, (int call, int width, int height, int bits, int compression), {
    return Module["cdrwebBegin"](call, width, height, bits, compression);
});

/* Copies rows RGBA rows, the first of them row top, into the output. */
EM_JS(void, cdrweb_band, (int call, int top, int rows, const void* pixels), {
    Module["cdrwebBand"](call, top, rows, pixels);
});

/* Records why the call failed. */
EM_JS(void, cdrweb_fail, (int call, int status, const char* message), {
    Module["cdrwebFail"](call, status, UTF8ToString(message));
});

/* The most bytes of one band; one row when a row is longer. */
enum { kBandBytes = 256 * 1024 };

typedef struct web_source {
    int call;
    double size;
    double position;
} web_source;

static int64_t read_slice(void* user, void* dest, size_t count) {
    web_source* source = user;
    const double left = source->size - source->position;
    if (left <= 0) return 0;
    if ((double)count > left) count = (size_t)left;
    if (count > INT32_MAX) count = INT32_MAX;
    const int got = cdrweb_fill(source->call, source->position, dest, (int)count);
    if (got < 0) return -1;
    source->position += got;
    return got;
}

static int seek_to(void* user, int64_t position) {
    web_source* source = user;
    if (position < 0 || (double)position > source->size) return -1;
    source->position = (double)position;
    return 0;
}

static int failed(int call, const cdrp_error* error) {
    cdrweb_fail(call, error->status, error->message);
    return error->status;
}

/* Reads the picture band by band into the call's output. */
static int deliver(cdrp_drawing* drawing, int call) {
    const cdrp_description* preview = cdrp_describe(drawing);
    cdrp_error error = {0};
    if (preview->width > 0 && preview->height > 0 &&
        !cdrweb_begin(call, preview->width, preview->height, preview->stored_bits, preview->compression)) {
        return CDRP_NO_MEMORY;
    }
    /* A picture with no pixels or stored top-down has no rows; the library
     * still wants a stride to say why. */
    size_t stride = cdrp_row_bytes(drawing, CDRP_FORM_RGBA8);
    if (stride == 0) stride = 4;
    size_t band_rows = stride < kBandBytes ? kBandBytes / stride : 1;
    if (preview->height > 0 && band_rows > (size_t)preview->height) band_rows = (size_t)preview->height;
    uint8_t* band = malloc(band_rows * stride);
    if (!band) {
        cdrweb_fail(call, CDRP_NO_MEMORY, cdrp_status_name(CDRP_NO_MEMORY));
        return CDRP_NO_MEMORY;
    }
    cdrp_band placed;
    int more;
    while ((more = cdrp_read_band(drawing, CDRP_FORM_RGBA8, band, stride, (int32_t)band_rows, &placed, &error)) == 1) {
        cdrweb_band(call, placed.top, placed.rows, band);
    }
    free(band);
    /* A failure, or rows that stopped early: both are the call's reason. */
    if (more < 0 || error.status != CDRP_OK) return failed(call, &error);
    return CDRP_OK;
}

/* Reads the preview of the size bytes JavaScript holds for call. Returns a
 * cdrp_status; anything but OK has gone to the fail hook (or begin's). */
EMSCRIPTEN_KEEPALIVE int cdrweb_read_preview(int call, double size) {
    web_source source = {call, size, 0};
    const cdrp_callbacks callbacks = {&source, read_slice, seek_to};
    cdrp_error error = {0};
    cdrp_drawing* drawing = cdrp_open_callbacks(&callbacks, NULL, &error);
    if (!drawing) return failed(call, &error);
    const int status = deliver(drawing, call);
    cdrp_close(drawing);
    return status;
}

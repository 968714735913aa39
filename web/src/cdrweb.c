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

/* Tells what the drawing's preview is, once it has opened: the compression
 * as the library's token and in its words. */
EM_JS(void, cdrweb_describe, (int call, int width, int height, int top_down, int bits, const char* compression,
                              const char* compression_name), {
    Module["cdrwebDescribe"](call, width, height, top_down, bits, UTF8ToString(compression),
                             UTF8ToString(compression_name));
});

/* Copies rows RGBA rows, the first of them row top, into the output (made
 * at the first band); 0 when there is no memory for the output. */
EM_JS(int, cdrweb_band, (int call, int top, int rows, const void* pixels), {
    return Module["cdrwebBand"](call, top, rows, pixels);
});

/* Tells how far the rows are: done of the picture's rows placed. */
EM_JS(void, cdrweb_progress, (int call, int done), {
    Module["cdrwebProgress"](call, done);
});

/* Records why the call failed: the status's token and its reason. */
EM_JS(void, cdrweb_fail, (int call, const char* status, const char* message, double rows_arrived), {
    Module["cdrwebFail"](call, UTF8ToString(status), UTF8ToString(message), rows_arrived);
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

/* Any position a file could seek to; reads past the end give nothing. */
static int seek_to(void* user, int64_t position) {
    web_source* source = user;
    if (position < 0) return -1;
    source->position = (double)position;
    return 0;
}

static int failed(int call, const cdrp_error* error) {
    cdrweb_fail(call, cdrp_status_id(error->status), error->message, (double)error->rows_arrived);
    return error->status;
}

static int no_memory(int call) {
    cdrweb_fail(call, cdrp_status_id(CDRP_NO_MEMORY), cdrp_status_name(CDRP_NO_MEMORY), 0);
    return CDRP_NO_MEMORY;
}

/* Reads the picture band by band into the call's output. Nothing is made
 * for a picture the library will not deliver; the output itself is made
 * when the first band has arrived, and the library ends the bands with the
 * one in which the rows stop short (the call gives no partial picture). */
static int deliver(cdrp_drawing* drawing, int call) {
    cdrp_error error = {0};
    if (cdrp_deliverable(drawing, &error) != CDRP_OK) return failed(call, &error);
    const cdrp_description* preview = cdrp_describe(drawing);
    const size_t stride = cdrp_row_bytes(drawing, CDRP_FORM_RGBA8);
    size_t band_rows = stride < kBandBytes ? kBandBytes / stride : 1;
    if (band_rows > (size_t)preview->height) band_rows = (size_t)preview->height;
    uint8_t* band = malloc(band_rows * stride);
    if (!band) return no_memory(call);
    cdrp_band placed;
    int done = 0;
    while (cdrp_next_band(drawing, CDRP_FORM_RGBA8, band, stride, (int32_t)band_rows, &placed, &error) == 1) {
        if (!cdrweb_band(call, placed.top, placed.rows, band)) {
            free(band);
            return no_memory(call);
        }
        done += placed.rows;
        cdrweb_progress(call, done);
    }
    free(band);
    /* A failure, or rows that stopped short: both are the call's reason. */
    if (error.status != CDRP_OK) return failed(call, &error);
    return CDRP_OK;
}

/* Reads the preview of the size bytes JavaScript holds for call, delivering
 * no picture of more than max_pixels (0: the library's limit; -1: none).
 * Returns a cdrp_status; anything but OK has gone to the fail hook. */
EMSCRIPTEN_KEEPALIVE int cdrweb_read_preview(int call, double size, double max_pixels) {
    web_source source = {call, size, 0};
    const cdrp_callbacks callbacks = {&source, read_slice, seek_to};
    const cdrp_options options = {.pad_mono = 0, .max_pixels = (int64_t)max_pixels};
    cdrp_error error = {0};
    cdrp_drawing* drawing = cdrp_open_callbacks(&callbacks, &options, &error);
    if (!drawing) return failed(call, &error);
    const cdrp_description* preview = cdrp_describe(drawing);
    cdrweb_describe(call, preview->width, preview->height, preview->top_down, preview->stored_bits,
                    cdrp_compression_id(preview->compression), cdrp_compression_name(preview->compression));
    const int status = deliver(drawing, call);
    cdrp_close(drawing);
    return status;
}

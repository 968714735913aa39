/*
 * cdrpicture: a drawing's preview for applications.
 *
 * Opens a CDR drawing (from a path, from bytes in memory, or from read and
 * optional seek callbacks), describes its preview, says in words why a
 * preview cannot be had, and delivers the picture top row first as palette
 * indices, RGB or RGBA, whole, in bands of rows or scaled down. Work and
 * memory follow the bytes that arrive and a pixel limit the caller can set,
 * never only what a header claims. It drives the reader module through its
 * three entry points, as the conversion host does.
 *
 * Plain C: structs, status codes, no exceptions across the boundary. A
 * drawing handle is used by one thread at a time; different handles share
 * nothing.
 *
 *     cdrp_error err;
 *     cdrp_drawing* d = cdrp_open_path("in.cdr", NULL, &err);
 *     if (!d) { fprintf(stderr, "%s\n", err.message); return 1; }
 *     const cdrp_description* p = cdrp_describe(d);
 *     size_t stride = (size_t)p->width * 3;
 *     uint8_t* rgb = malloc(stride * (size_t)p->height);
 *     int status = cdrp_read_picture(d, CDRP_FORM_RGB8, rgb, stride, &err);
 *     if (status != CDRP_OK) fprintf(stderr, "%s\n", err.message);
 *     cdrp_close(d);
 */
#ifndef CDRPICTURE_H
#define CDRPICTURE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What became of a call. 0 is success; 1 and 2 say that the picture's rows
 * stopped before its last row (the picture is still delivered whole, the
 * missing rows blank); everything from 10 on is a failure. */
typedef enum cdrp_status {
    CDRP_OK = 0,
    CDRP_ENDED_EARLY = 1,         /* the stored data ran out */
    CDRP_RUN_LENGTH_JUMP = 2,     /* an RLE8 jump (delta code), which the reader does not follow */

    CDRP_NO_PREVIEW = 10,         /* a CDR drawing without a preview chunk */
    CDRP_NOT_A_DRAWING = CDRP_NO_PREVIEW, /* the old name of CDRP_NO_PREVIEW */
    CDRP_HEADER_CUT_SHORT = 11,   /* the drawing ends before or inside its preview's header */
    CDRP_NOT_A_BITMAP = 12,       /* a header size the reader does not take */
    CDRP_FORM_NOT_TAKEN = 13,     /* bits per pixel and compression the reader does not take */
    CDRP_TOO_WIDE = 14,           /* a stored row longer than the reader takes, or a run-length row over 20,480 bytes */
    CDRP_DAMAGED = 15,            /* the palette is cut short or the header is damaged */
    CDRP_NO_PIXELS = 16,          /* width or height 0: nothing to deliver */
    CDRP_TOP_DOWN = 17,           /* rows stored top row first, which are not delivered */
    CDRP_READ_FAILED = 18,        /* the input cannot be read */
    CDRP_NO_MEMORY = 19,          /* a picture or buffer of this size cannot be had */
    CDRP_BAD_ARGUMENT = 20,       /* a null handle, an unknown form, a stride too small */

    /* The bytes are not a drawing at all (see cdrp_is_not_a_drawing). */
    CDRP_TOO_SHORT = 21,          /* empty, or too short to tell what it is */
    CDRP_NOT_RIFF = 22,           /* does not start with "RIFF" */
    CDRP_OTHER_RIFF = 23,         /* a RIFF file of another form type (WAVE, AVI ...) */

    CDRP_TOO_LARGE = 24           /* width x height over the caller's pixel limit */
} cdrp_status;

/* Failure or early end: the status and its one-line reason (no file name,
 * no newline), e.g. "its preview is stored in a form this reader does not
 * take (32 bits per pixel, no compression)" or "its preview ends early: 17
 * of 64 rows arrived". rows_arrived counts the rows the preview delivered. */
typedef struct cdrp_error {
    int status;
    int64_t rows_arrived;
    char message[256];
} cdrp_error;

/* Stored compression, as the preview's header names it. */
typedef enum cdrp_compression {
    CDRP_COMPRESSION_NONE = 0,
    CDRP_COMPRESSION_RLE8 = 1,
    CDRP_COMPRESSION_RLE4 = 2,
    CDRP_COMPRESSION_BITFIELDS = 3
} cdrp_compression;

/* How the reader delivers rows: indices (1-bit, or 4- and 8-bit) or RGB. */
typedef enum cdrp_pixel_kind {
    CDRP_PIXELS_INDICES = 1,
    CDRP_PIXELS_MONO_INDICES = 3,
    CDRP_PIXELS_RGB = 4
} cdrp_pixel_kind;

typedef struct cdrp_description {
    int32_t width;            /* pixels, as delivered (widened when pad_mono is set); always 0 or
                                 more: a stored width of 0 or less is described as 0 (see
                                 CDRP_NO_PIXELS, whose reason gives the stored value) */
    int32_t height;           /* pixels, always 0 or more; see top_down */
    double width_inches;      /* at 96 pixels an inch */
    double height_inches;
    int32_t stored_bits;      /* bits per pixel as stored: 1, 4, 8, 16 or 24 */
    int32_t compression;      /* a cdrp_compression */
    int32_t delivered_bits;   /* 1, 4 or 8 for indices, 24 for RGB */
    int32_t pixel_kind;       /* a cdrp_pixel_kind */
    int32_t row_bytes;        /* bytes of one delivered row */
    int32_t palette_entries;  /* 2, 16 or 256 for indices, 0 for RGB */
    const uint8_t* palette;   /* red, green, blue per entry; null when none */
    int32_t header_offset;    /* byte of the preview's header in the drawing */
    int32_t pixel_data_offset;
    int32_t top_down;         /* 1: the rows are stored top row first (such a picture is not
                                 delivered: CDRP_TOP_DOWN); 0: bottom row first */
} cdrp_description;

/* The forms a picture is delivered in (functions take them as int). Rows
 * are top row first; each row starts at a multiple of the caller's stride. */
typedef enum cdrp_form {
    CDRP_FORM_PACKED = 0,   /* indices as delivered: 1 or 4 bits packed (leftmost pixel in the high
                               bits), or 8 bits; RGB pictures as RGB8 */
    CDRP_FORM_INDEX8 = 1,   /* one byte an index; RGB pictures refuse this form */
    CDRP_FORM_RGB8 = 2,     /* red, green, blue; indices through the palette */
    CDRP_FORM_RGBA8 = 3,    /* red, green, blue, alpha 255 */
    CDRP_FORM_BGR8 = 4,     /* blue, green, red: the order of Windows' bitmaps */
    CDRP_FORM_BGRA8 = 5,    /* blue, green, red, alpha 255 */
    CDRP_FORM_INVALID = -1  /* what the library makes of any other value */
} cdrp_form;

/* The largest picture, in pixels (width x height as the header gives
 * them), that the library delivers unless told otherwise. It is Pillow's
 * decompression-bomb limit, the precedent applications already meet: a
 * genuine 8200 x 8200 preview (67,240,000 pixels) fits, and at 4 bytes a
 * pixel the largest picture stays near 341 MiB. */
#define CDRP_DEFAULT_MAX_PIXELS 89478485

typedef struct cdrp_options {
    int pad_mono;        /* 1: widen 1-bit pictures to multiples of 8 pixels, as the host can ask */
    int64_t max_pixels;  /* 0: CDRP_DEFAULT_MAX_PIXELS; -1: no limit; else the limit. A picture
                            over it opens and is described; reading it gives CDRP_TOO_LARGE. */
} cdrp_options;

/* Read and optional seek, for drawings that are neither a path nor bytes at
 * hand. read places at most count bytes at dest and returns how many (0 at
 * the end, -1 on failure). seek, when given, goes to an absolute position and
 * returns 0 on success. Without seek the library keeps the drawing's first
 * 64 KiB, enough to go back to the preview's header. */
typedef struct cdrp_callbacks {
    void* user;
    int64_t (*read)(void* user, void* dest, size_t count);
    int (*seek)(void* user, int64_t position);
} cdrp_callbacks;

typedef struct cdrp_drawing cdrp_drawing;

/* Opening: the handle, or null with the reason in *error (error may be
 * null). options may be null. open_memory does not copy: the bytes must stay
 * until cdrp_close. The callbacks' user data must stay as long too. A
 * drawing whose preview has no pixels, is stored top-down or is over the
 * pixel limit opens (it can be described); reading its picture fails, as
 * cdrp_deliverable says beforehand.
 *
 * The same bytes give the same outcome through every form of source: a
 * seek the callbacks refuse (a position past the end, say) is taken as a
 * file's seek past its end, after which reads give nothing. */
cdrp_drawing* cdrp_open_path(const char* path, const cdrp_options* options, cdrp_error* error);
cdrp_drawing* cdrp_open_memory(const void* bytes, size_t size, const cdrp_options* options, cdrp_error* error);
cdrp_drawing* cdrp_open_callbacks(const cdrp_callbacks* callbacks, const cdrp_options* options,
                                  cdrp_error* error);
void cdrp_close(cdrp_drawing* drawing);

/* Valid until cdrp_close. */
const cdrp_description* cdrp_describe(const cdrp_drawing* drawing);

/* Whether the picture can be delivered, found without reading a row:
 * CDRP_OK, or CDRP_NO_PIXELS, CDRP_TOP_DOWN or CDRP_TOO_LARGE with the
 * reason in *error (error may be null; a null drawing gives
 * CDRP_BAD_ARGUMENT). Every read below fails the same way first. */
int cdrp_deliverable(const cdrp_drawing* drawing, cdrp_error* error);

/* Bytes of one row in form, with no padding; 0 for a form the picture does
 * not take (INDEX8 of an RGB picture) or a picture that is not deliverable. */
size_t cdrp_row_bytes(const cdrp_drawing* drawing, int form);

/* The whole picture, top row first, into dest (height rows of stride bytes).
 * Returns a cdrp_status: OK; ENDED_EARLY or RUN_LENGTH_JUMP when the rows
 * stopped short (dest then holds the rows that arrived and the rest blank:
 * palette entry 0, or black, filled at once without reading on); a failure
 * (among them what cdrp_deliverable says), with dest's contents undefined.
 * error, when not null, gets the reason for anything but OK. A run-length
 * preview's own end code is no failure: the rows after it are blank and the
 * status is OK. Each call starts the rows over. */
int cdrp_read_picture(cdrp_drawing* drawing, int form, void* dest, size_t stride, cdrp_error* error);

/* The picture in bands of at most max_rows rows, so that memory stays
 * bounded. The preview stores its bottom row first, so bands come bottom
 * band first; band->top is the band's first row counted from the top, and
 * the band's rows are placed top row first at dest. Returns 1 when a band
 * was placed, 0 once every row has been placed (error then gets the
 * picture's outcome: OK, ENDED_EARLY or RUN_LENGTH_JUMP, rows blank as in
 * cdrp_read_picture), or -1 on a failure (in error). Once the rows have
 * stopped, every band placed (the first with the rest of its rows blank,
 * the later ones blank) gives that outcome in error as well, so a caller
 * that takes no partial picture stops there. cdrp_rewind starts the bands
 * over. */
typedef struct cdrp_band {
    int32_t top;
    int32_t rows;
} cdrp_band;
int cdrp_read_band(cdrp_drawing* drawing, int form, void* dest, size_t stride, int32_t max_rows,
                   cdrp_band* band, cdrp_error* error);

/* The bands of a caller that takes no partial picture (a viewer, a
 * thumbnailer, a script that wants all or nothing). The same bands as
 * cdrp_read_band, bottom band first, each placed top row first at dest,
 * but once the rows stop short the call ends: it returns 1 for each band
 * that came whole, and 0 once the picture is done, with its outcome in
 * error: OK (every row arrived, or the preview's own end code ended them),
 * or ENDED_EARLY or RUN_LENGTH_JUMP with rows_arrived, in which case the
 * band the rows stopped in is not given (dest may hold part of it) and no
 * band after it is read. -1 on a failure (in error), among them what
 * cdrp_deliverable says. The first call starts the rows over; so does
 * cdrp_rewind. band->top of the next band is height - (rows given so far) -
 * min(max_rows, rows left), so a caller may point dest into a whole picture.
 *
 *     while (cdrp_next_band(d, CDRP_FORM_RGBA8, room, stride, rows, &band, &err) == 1)
 *         take(band.top, band.rows, room);
 *     if (err.status != CDRP_OK) ...   (a failure or rows that stopped short)
 */
int cdrp_next_band(cdrp_drawing* drawing, int form, void* dest, size_t stride, int32_t max_rows,
                   cdrp_band* band, cdrp_error* error);

/* Reads every row of the picture without keeping any, stopping where the
 * rows stop, and returns the outcome as cdrp_read_picture would (OK,
 * ENDED_EARLY or RUN_LENGTH_JUMP with rows_arrived, or a failure), for
 * checks such as an image library's verify(). Holds one row; starts the
 * rows over before and after. */
int cdrp_verify(cdrp_drawing* drawing, cdrp_error* error);

/* How many of the drawing's bytes, counted from its start, its preview's
 * rows need, from the header alone. Rows stored uncompressed (or as bit
 * fields) need exactly that many: up to the last row's last pixel, whose
 * padding may be missing; *exact (when not null) is set to 1. Run-length
 * rows take a number of bytes known only by reading them, and *exact is 0:
 * the count is what they take when each row's codes end as it fills (every
 * pixel a run of one, an end code a row, the end code of the picture), but
 * codes a row holds after it is full (absolute runs, say, whose pixels are
 * dropped) take more, so no count bounds them. A loader that collects
 * bytes waits for this many before reading; a file that holds fewer bytes
 * than an exact count is cut inside its stored rows. Run-length rows that
 * all arrive from the bytes at hand arrive alike from the whole file; any
 * other outcome is known only from the whole file. 0 for a picture that is
 * not deliverable (no pixels, top-down or over the pixel limit) or a null
 * drawing. */
int64_t cdrp_bytes_for_rows(const cdrp_drawing* drawing, int* exact);

/* One row delivered in CDRP_FORM_PACKED (cdrp_row_bytes(d, PACKED) bytes,
 * as cdrp_read_picture or cdrp_next_band give it) turned into form at out:
 * for callers that keep a picture in its smallest form and hand out other
 * forms from it. Returns 0, or CDRP_BAD_ARGUMENT for a null argument, a
 * form the picture does not take or a picture that is not deliverable
 * (cdrp_row_bytes is 0 for each). */
int cdrp_convert_row(const cdrp_drawing* drawing, const void* packed, int form, void* out);

/* Starts the rows over; 0 on success, else a cdrp_status. */
int cdrp_rewind(cdrp_drawing* drawing);

/* The size that fits the longer side into max_side keeping the shape (at
 * least one pixel a side), or the picture's own size when it fits already:
 * pictures are never enlarged. */
void cdrp_fit_within(int32_t width, int32_t height, int32_t max_side, int32_t* out_width, int32_t* out_height);

/* The picture scaled down by area averaging to width x height (no larger
 * than the picture's in either direction), RGB8, RGBA8, BGR8 or BGRA8, top
 * row first.
 * Holds only the output and a few rows; the pixel limit applies to the
 * picture's own size. Once the rows stop, every output row still open is
 * settled at once. Returns as cdrp_read_picture. */
int cdrp_read_scaled(cdrp_drawing* drawing, int form, int32_t width, int32_t height, void* dest,
                     size_t stride, cdrp_error* error);

/* The text of a status alone, for messages that have no drawing. */
const char* cdrp_status_name(int status);

/* The status's name as a token, the enum's name without "CDRP_": "OK",
 * "ENDED_EARLY", ..., "TOO_LARGE". The one list of names that every
 * language's binding, the tool's JSON and the tests take; null for a number
 * that is no status. */
const char* cdrp_status_id(int status);

/* 1 for the statuses that say the bytes are not a drawing at all
 * (CDRP_TOO_SHORT, CDRP_NOT_RIFF, CDRP_OTHER_RIFF), 0 for every other: a
 * drawing that cannot be shown is one. An image loader reports the former
 * as an unknown type and the latter as a damaged image. */
int cdrp_is_not_a_drawing(int status);

/* For loaders that collect a drawing as it arrives: whether a refusal that
 * opening its first size bytes gave (status, with those bytes) can change
 * once more bytes follow. 1 when the bytes end before the reader decides
 * (before its preview chunk's name, inside the drawing's start, the
 * preview's header or its palette), whatever reason they give so far; 0
 * when the refusal stands whatever follows, and for every status that is
 * no refusal of the bytes (a failed allocation or read, a picture that
 * opens but is not delivered). A loader waits while this is 1 and reports
 * the refusal once it is 0 or no more bytes will come. */
int cdrp_refusal_may_change(int status, const void* bytes, size_t size);

/* The signature for content sniffing: 1 when bytes start with "RIFF", any
 * four bytes and "CDR", which takes CDRP_SIGNATURE_BYTES bytes; 0
 * otherwise (also for fewer bytes or null). */
#define CDRP_SIGNATURE_BYTES 11
int cdrp_looks_like_drawing(const void* bytes, size_t size);

/* The name of a stored compression (cdrp_description.compression) in
 * words: "no compression", "RLE8", "RLE4", "bit fields", "JPEG", "PNG",
 * else "compression code N". Static text; for N, a buffer of the calling
 * thread that the next call on it replaces. */
const char* cdrp_compression_name(int compression);

/* The compression as a token for scripts to compare: "none", "rle8",
 * "rle4", "bitfields", "jpeg", "png"; null for any other code (a
 * description never has one: only the first four are delivered). */
const char* cdrp_compression_id(int compression);

/* The library's version, "MAJOR.MINOR.PATCH". */
const char* cdrp_version(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CDRPICTURE_H */

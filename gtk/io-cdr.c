/*
 * gdk-pixbuf loader for CDR drawings: the drawing's preview as an RGB
 * pixbuf, read through cdrpicture.
 *
 * Whole files are read through callbacks over the FILE. Incremental loading
 * collects the bytes and tries to open and read the preview from what has
 * arrived each time their count has doubled, and once the stored rows can
 * be in: once the header is in, the size callback is called; once the
 * picture reads without an early end, it is delivered (prepared, then
 * updated) and the rest of the file is let go. A preview that reads
 * completely from the first bytes reads the same from the whole file, so
 * both paths give the same pixbuf. Whatever has not been delivered by
 * stop_load is read from every byte, and a drawing cut short then ends in
 * an error.
 */
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmodule.h>
#include <stdio.h>
#include <string.h>

#include "cdrpicture.h"
#include "cdr_mime_types.h"

/* The first try at reading a collected drawing: the 34-byte start and a
 * preview header fit in it. */
#define FIRST_TRY_BYTES 128
/* Incremental loading keeps at most this much of a drawing whose preview
 * cannot be read from its start. */
#define MOST_COLLECTED_BYTES ((gsize) 1 << 30)

static void
set_error_from (GError **error, const cdrp_error *err)
{
    int code = GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    if (cdrp_is_not_a_drawing (err->status))
        code = GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
    else if (err->status == CDRP_NO_MEMORY)
        code = GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    g_set_error_literal (error, GDK_PIXBUF_ERROR, code, err->message);
}

/* The size to read the picture at for a request of want_width x
 * want_height: the request where it is no larger than the picture, the
 * picture's own size in a direction where it is (gdk-pixbuf enlarges). */
static void
size_to_read (const cdrp_description *p, int want_width, int want_height, int *width, int *height)
{
    *width = MIN (want_width, p->width);
    *height = MIN (want_height, p->height);
}

/* The picture at width x height (its own size or smaller) as a new pixbuf.
 * An early end is an error: a viewer gets no half picture. */
static GdkPixbuf *
read_pixbuf (cdrp_drawing *drawing, int width, int height, GError **error)
{
    const cdrp_description *p = cdrp_describe (drawing);
    cdrp_error err;
    GdkPixbuf *pixbuf;
    int status;

    if (p->width <= 0 || p->height <= 0) {
        /* Nothing to allocate: the library says why it has no picture. */
        guint8 none[4];
        status = cdrp_read_picture (drawing, CDRP_FORM_RGB8, none, sizeof none, &err);
        if (status == CDRP_OK) {
            err.status = CDRP_NO_PIXELS;
            g_strlcpy (err.message, cdrp_status_name (CDRP_NO_PIXELS), sizeof err.message);
        }
        set_error_from (error, &err);
        return NULL;
    }

    pixbuf = gdk_pixbuf_new (GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (pixbuf == NULL) {
        g_set_error (error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                     "not enough memory for a picture of %d x %d pixels", width, height);
        return NULL;
    }
    if (width == p->width && height == p->height)
        status = cdrp_read_picture (drawing, CDRP_FORM_RGB8, gdk_pixbuf_get_pixels (pixbuf),
                                    (size_t) gdk_pixbuf_get_rowstride (pixbuf), &err);
    else
        status = cdrp_read_scaled (drawing, CDRP_FORM_RGB8, width, height, gdk_pixbuf_get_pixels (pixbuf),
                                   (size_t) gdk_pixbuf_get_rowstride (pixbuf), &err);
    if (status != CDRP_OK) {
        set_error_from (error, &err);
        g_object_unref (pixbuf);
        return NULL;
    }
    return pixbuf;
}

/* Whole-file loading. */

static int64_t
read_from_file (void *user, void *dest, size_t count)
{
    FILE *f = user;
    size_t got = fread (dest, 1, count, f);
    return got == 0 && ferror (f) ? -1 : (int64_t) got;
}

static int
seek_in_file (void *user, int64_t position)
{
    return fseeko ((FILE *) user, (off_t) position, SEEK_SET) == 0 ? 0 : -1;
}

static GdkPixbuf *
cdr_load (FILE *f, GError **error)
{
    cdrp_callbacks callbacks = { f, read_from_file, seek_in_file };
    cdrp_error err;
    cdrp_drawing *drawing = cdrp_open_callbacks (&callbacks, NULL, &err);
    const cdrp_description *p;
    GdkPixbuf *pixbuf;

    if (drawing == NULL) {
        set_error_from (error, &err);
        return NULL;
    }
    p = cdrp_describe (drawing);
    pixbuf = read_pixbuf (drawing, p->width, p->height, error);
    cdrp_close (drawing);
    return pixbuf;
}

/* Incremental loading. */

typedef struct {
    GdkPixbufModuleSizeFunc size_func;
    GdkPixbufModulePreparedFunc prepared_func;
    GdkPixbufModuleUpdatedFunc updated_func;
    gpointer user_data;

    guint8 *bytes;
    gsize length;
    gsize capacity;
    gsize next_try;   /* length at which to try reading again */

    gboolean sized;   /* the size callback has been called */
    int width;        /* the size to read at, once sized */
    int height;
    gboolean done;    /* delivered, or the size callback asked for nothing */
} CdrContext;

static gpointer
cdr_begin_load (GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError **error)
{
    CdrContext *context = g_new0 (CdrContext, 1);
    (void) error;
    context->size_func = size_func;
    context->prepared_func = prepared_func;
    context->updated_func = updated_func;
    context->user_data = user_data;
    context->next_try = FIRST_TRY_BYTES;
    return context;
}

static void
drop_bytes (CdrContext *context)
{
    g_free (context->bytes);
    context->bytes = NULL;
    context->length = context->capacity = 0;
}

/* Asks the caller for the size once the picture's own size is known. A
 * request of nothing (0 or less) means the caller wants the size alone. */
static void
ask_size (CdrContext *context, const cdrp_description *p)
{
    int want_width = p->width, want_height = p->height;
    context->sized = TRUE;
    if (p->width <= 0 || p->height <= 0)
        return;  /* no picture: reading it says why */
    if (context->size_func != NULL)
        context->size_func (&want_width, &want_height, context->user_data);
    if (want_width <= 0 || want_height <= 0) {
        context->done = TRUE;
        return;
    }
    size_to_read (p, want_width, want_height, &context->width, &context->height);
}

static void
deliver (CdrContext *context, GdkPixbuf *pixbuf)
{
    context->done = TRUE;
    if (context->prepared_func != NULL)
        context->prepared_func (pixbuf, NULL, context->user_data);
    if (context->updated_func != NULL)
        context->updated_func (pixbuf, 0, 0, gdk_pixbuf_get_width (pixbuf), gdk_pixbuf_get_height (pixbuf),
                               context->user_data);
    g_object_unref (pixbuf);
    drop_bytes (context);
}

/* How many bytes of the drawing hold the preview's stored rows, or 0 when
 * that is not known ahead (run-length rows, no pixels). */
static guint64
bytes_with_pixels (const cdrp_description *p)
{
    guint64 row_bytes;
    if (p->compression == CDRP_COMPRESSION_RLE8 || p->compression == CDRP_COMPRESSION_RLE4 || p->width <= 0 ||
        p->height <= 0)
        return 0;
    row_bytes = ((guint64) p->width * (guint64) p->stored_bits + 31) / 32 * 4;
    return (guint64) p->pixel_data_offset + row_bytes * (guint64) p->height;
}

/* Tries to open and read what has arrived. With final, every byte is in
 * and any failure is the answer; before that, a failure only means wait. */
static gboolean
try_reading (CdrContext *context, gboolean final, GError **error)
{
    cdrp_error err;
    cdrp_drawing *drawing = cdrp_open_memory (context->bytes, context->length, NULL, &err);
    GdkPixbuf *pixbuf;
    GError *reason = NULL;

    if (drawing == NULL) {
        if (final)
            set_error_from (error, &err);
        return !final;
    }
    if (!context->sized)
        ask_size (context, cdrp_describe (drawing));
    if (context->done) {
        cdrp_close (drawing);
        drop_bytes (context);
        return TRUE;
    }
    if (!final) {
        /* Reading before the stored rows are in would only fill blanks:
         * the next try waits for them. */
        guint64 needed = bytes_with_pixels (cdrp_describe (drawing));
        if (needed > context->length) {
            context->next_try = (gsize) MIN (needed, (guint64) MOST_COLLECTED_BYTES);
            cdrp_close (drawing);
            return TRUE;
        }
    }
    pixbuf = read_pixbuf (drawing, context->width, context->height, &reason);
    cdrp_close (drawing);
    if (pixbuf != NULL) {
        deliver (context, pixbuf);
        return TRUE;
    }
    if (!final) {
        g_error_free (reason);
        return TRUE;
    }
    g_propagate_error (error, reason);
    return FALSE;
}

static gboolean
collect (CdrContext *context, const guchar *buf, guint size, GError **error)
{
    if (size > MOST_COLLECTED_BYTES - context->length) {
        g_set_error (error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                     "no preview could be read from the first %" G_GSIZE_FORMAT " bytes of the drawing",
                     context->length);
        return FALSE;
    }
    if (context->length + size > context->capacity) {
        gsize capacity = MAX (context->capacity * 2, context->length + size);
        guint8 *grown = g_try_realloc (context->bytes, MIN (capacity, MOST_COLLECTED_BYTES));
        if (grown == NULL) {
            g_set_error_literal (error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                                 "not enough memory to hold the drawing");
            return FALSE;
        }
        context->bytes = grown;
        context->capacity = MIN (capacity, MOST_COLLECTED_BYTES);
    }
    memcpy (context->bytes + context->length, buf, size);
    context->length += size;
    return TRUE;
}

static gboolean
cdr_load_increment (gpointer data, const guchar *buf, guint size, GError **error)
{
    CdrContext *context = data;
    if (context->done)
        return TRUE;
    if (!collect (context, buf, size, error))
        return FALSE;
    if (context->length < context->next_try)
        return TRUE;
    context->next_try = context->length >= MOST_COLLECTED_BYTES / 2 ? MOST_COLLECTED_BYTES : context->length * 2;
    return try_reading (context, FALSE, error);
}

static gboolean
cdr_stop_load (gpointer data, GError **error)
{
    CdrContext *context = data;
    gboolean ok = context->done || try_reading (context, TRUE, error);
    drop_bytes (context);
    g_free (context);
    return ok;
}

/* The module's entry points. */

G_MODULE_EXPORT void fill_vtable (GdkPixbufModule *module);
G_MODULE_EXPORT void fill_info (GdkPixbufFormat *info);

void
fill_vtable (GdkPixbufModule *module)
{
    module->load = cdr_load;
    module->begin_load = cdr_begin_load;
    module->stop_load = cdr_stop_load;
    module->load_increment = cdr_load_increment;
}

void
fill_info (GdkPixbufFormat *info)
{
    /* "RIFF" at 0 and "CDR" at 8; the four bytes between are the size. */
    static GdkPixbufModulePattern signature[] = {
        { "RIFFsizeCDR", "    xxxx   ", 100 },
        { NULL, NULL, 0 },
    };
    static gchar *mime_types[] = { CDR_LOADER_MIME_TYPES, NULL };
    static gchar *extensions[] = { "cdr", NULL };

    info->name = "cdr";
    info->signature = signature;
    info->domain = "pixbufloader-cdr";
    info->description = "CDR drawing preview";
    info->mime_types = mime_types;
    info->extensions = extensions;
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = NULL;
}

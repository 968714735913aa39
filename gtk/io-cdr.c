/*
 * gdk-pixbuf loader for CDR drawings: the drawing's preview as an RGB
 * pixbuf, read through cdrpicture, which decides everything about the
 * drawing; the loader translates its answers into gdk-pixbuf's.
 *
 * Whole files are read through callbacks over the FILE. Incremental loading
 * collects the bytes and tries to open the drawing from what has arrived
 * each time their count has doubled. A refusal is waited out only while the
 * library says more bytes can change it; any other ends the load at once
 * with the library's reason. Once the header is in, the size callback is
 * called. The rows are read once the bytes the library says they need are
 * in, and the picture is delivered (prepared, then updated) and the rest of
 * the file let go. Run-length rows need a number of bytes known only by
 * reading them: they are read once the most they can take is in (or the
 * load stops), and again from every byte at the stop only if they did not
 * read completely: never once for each doubling. A picture whose rows end
 * early is an error, never a pixbuf. A failed allocation is a GError.
 */
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmodule.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "cdrpicture.h"
#include "cdr_mime_types.h"

/* The first try at opening a collected drawing: enough for its start and
 * most preview headers. */
#define FIRST_TRY_BYTES 128
/* Incremental loading keeps at most this much of a drawing whose preview
 * cannot be read from its start. */
#define MOST_COLLECTED_BYTES ((gsize) 1 << 30)

/* The library's options: its defaults, but for the fuzz target's small
 * pixel limit, which keeps each of its runs quick. */
#ifdef CDR_FUZZ_MAX_PIXELS
static const cdrp_options cdr_options = { 0, CDR_FUZZ_MAX_PIXELS };
#define CDR_OPTIONS (&cdr_options)
#else
#define CDR_OPTIONS NULL
#endif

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

/* The picture at width x height (its own size or smaller) as a new pixbuf,
 * or null with the reason. available is how many bytes the source holds,
 * or 0 when that is not known. The pixbuf is made only for a picture the
 * library can deliver, within its pixel limit, whose stored rows can all
 * be in the source (as many bytes as the library says they need). An
 * early end is an error: a viewer gets no half picture. Each read starts
 * the rows over. */
static GdkPixbuf *
read_pixbuf (cdrp_drawing *drawing, int width, int height, guint64 available, GError **error)
{
    const cdrp_description *p = cdrp_describe (drawing);
    cdrp_error err;
    GdkPixbuf *pixbuf;
    int status;

    if (cdrp_deliverable (drawing, &err) != CDRP_OK) {
        set_error_from (error, &err);
        return NULL;
    }
    if (available > 0) {
        int exact = 0;
        const guint64 needed = (guint64) cdrp_bytes_for_rows (drawing, &exact);
        /* The stored rows cannot all be there: the library's outcome says
         * how many arrived, and no picture is made for it. */
        if (exact && needed > available && cdrp_verify (drawing, &err) != CDRP_OK) {
            set_error_from (error, &err);
            return NULL;
        }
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

/* The bytes a regular file holds from where it stands, or 0 when that is
 * not known (a pipe). */
static guint64
bytes_in_file (FILE *f)
{
    struct stat st;
    off_t at = ftello (f);
    if (fstat (fileno (f), &st) != 0 || !S_ISREG (st.st_mode) || at < 0 || st.st_size <= at)
        return 0;
    return (guint64) (st.st_size - at);
}

static GdkPixbuf *
cdr_load (FILE *f, GError **error)
{
    cdrp_callbacks callbacks = { f, read_from_file, seek_in_file };
    guint64 available = bytes_in_file (f);
    cdrp_error err;
    cdrp_drawing *drawing = cdrp_open_callbacks (&callbacks, CDR_OPTIONS, &err);
    const cdrp_description *p;
    GdkPixbuf *pixbuf;

    if (drawing == NULL) {
        set_error_from (error, &err);
        return NULL;
    }
    p = cdrp_describe (drawing);
    pixbuf = read_pixbuf (drawing, p->width, p->height, available, error);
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
    gsize next_try;   /* length at which to try reading again; G_MAXSIZE: at stop_load */

    gboolean sized;   /* the size callback has been called */
    int width;        /* the size to read at, once sized */
    int height;
    gboolean done;    /* delivered, or the size callback asked for nothing */
} CdrContext;

static gpointer
cdr_begin_load (GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError **error)
{
    CdrContext *context = g_try_new0 (CdrContext, 1);
    if (context == NULL) {
        g_set_error_literal (error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                             cdrp_status_name (CDRP_NO_MEMORY));
        return NULL;
    }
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

/* Tries to open and read what has arrived. With final, every byte is in.
 * Returns FALSE with the reason once the load has failed; TRUE while it
 * goes on or once the picture is delivered. */
static gboolean
try_reading (CdrContext *context, gboolean final, GError **error)
{
    cdrp_error err;
    cdrp_drawing *drawing = cdrp_open_memory (context->bytes, context->length, CDR_OPTIONS, &err);
    const cdrp_description *p;
    GdkPixbuf *pixbuf;

    if (drawing == NULL) {
        if (!final && cdrp_refusal_may_change (err.status, context->bytes, context->length))
            return TRUE;
        set_error_from (error, &err);
        return FALSE;
    }
    p = cdrp_describe (drawing);
    if (!context->sized)
        ask_size (context, p);
    if (context->done) {
        cdrp_close (drawing);
        drop_bytes (context);
        return TRUE;
    }
    if (!final && cdrp_deliverable (drawing, &err) == CDRP_OK) {
        /* Reading before the rows' bytes are in would only end early: the
         * next try waits for them. */
        int exact = 0;
        const guint64 needed = (guint64) cdrp_bytes_for_rows (drawing, &exact);
        if (needed > context->length) {
            context->next_try = (gsize) MIN (needed, (guint64) MOST_COLLECTED_BYTES);
            cdrp_close (drawing);
            return TRUE;
        }
        if (!exact) {
            /* Rows that read completely here read the same from the whole
             * file; any other outcome is left to the last byte. */
            pixbuf = read_pixbuf (drawing, context->width, context->height, context->length, NULL);
            cdrp_close (drawing);
            if (pixbuf != NULL)
                deliver (context, pixbuf);
            else
                context->next_try = G_MAXSIZE;
            return TRUE;
        }
    }
    pixbuf = read_pixbuf (drawing, context->width, context->height, context->length, error);
    cdrp_close (drawing);
    if (pixbuf == NULL)
        return FALSE;
    deliver (context, pixbuf);
    return TRUE;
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
    info->license = "MIT";
}

/*
 * Fuzz target for the gdk-pixbuf loader (gtk/io-cdr.c, compiled in with
 * CDR_FUZZ_MAX_PIXELS as its pixel limit): the input is a drawing, read
 * whole through the module's load on a FILE, then fed to its incremental
 * loader in chunks whose sizes the input's last bytes choose, with a size
 * request its last byte chooses, and stopped every time, as
 * gdk_pixbuf_loader_close does. Both ways must agree on whether there is a
 * picture and, at its own size, on every pixel; a failure must come with a
 * GError; every pixel delivered is read, so that the sanitizers see any
 * byte out of place.
 */
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef CDR_FUZZ_MAX_PIXELS
#error "CDR_FUZZ_MAX_PIXELS comes from fuzz/CMakeLists.txt"
#endif

void fill_vtable (GdkPixbufModule *module);
int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size);

/* A broken expectation says which before the fuzzer records the input. */
#define require(condition)                                                                             \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            fprintf (stderr, "gtk_loader_fuzzer: line %d: %s does not hold\n", __LINE__, #condition); \
            abort ();                                                                                  \
        }                                                                                              \
    } while (0)

/* Reads every byte of the pixbuf's rows; the sum keeps the reads. */
static unsigned
touch (const GdkPixbuf *pixbuf)
{
    const int width = gdk_pixbuf_get_width (pixbuf), height = gdk_pixbuf_get_height (pixbuf);
    const int row = width * gdk_pixbuf_get_n_channels (pixbuf);
    const guint8 *pixels = gdk_pixbuf_read_pixels (pixbuf);
    unsigned sum = 0;
    int x, y;
    require (width > 0 && height > 0 && (int64_t) width * height <= CDR_FUZZ_MAX_PIXELS);
    for (y = 0; y < height; ++y)
        for (x = 0; x < row; ++x)
            sum += pixels[(size_t) y * (size_t) gdk_pixbuf_get_rowstride (pixbuf) + (size_t) x];
    return sum;
}

typedef struct {
    const GdkPixbuf *whole; /* the whole-file load's picture, or null */
    int request;       /* 0: the picture's own size; else a smaller one */
    int sized;
    int width, height; /* as the size callback gave them */
    int prepared;
    int updated_rows;
    unsigned sum;
} Seen;

static void
on_size (gint *width, gint *height, gpointer data)
{
    Seen *seen = data;
    require (!seen->sized);
    seen->sized = 1;
    require (*width > 0 && *height > 0);
    seen->width = *width;
    seen->height = *height;
    if (seen->request) {
        *width = *width / (2 + seen->request % 3) + 1;
        *height = *height / (2 + seen->request % 2) + 1;
    }
}

static void
on_prepared (GdkPixbuf *pixbuf, GdkPixbufAnimation *animation, gpointer data)
{
    Seen *seen = data;
    (void) animation;
    require (seen->sized && !seen->prepared && pixbuf != NULL);
    require (gdk_pixbuf_get_width (pixbuf) <= seen->width && gdk_pixbuf_get_height (pixbuf) <= seen->height);
    seen->prepared = 1;
}

static void
on_updated (GdkPixbuf *pixbuf, int x, int y, int width, int height, gpointer data)
{
    Seen *seen = data;
    require (seen->prepared && x == 0 && y >= 0 && width == gdk_pixbuf_get_width (pixbuf) &&
             y + height <= gdk_pixbuf_get_height (pixbuf));
    seen->updated_rows += height;
    seen->sum += touch (pixbuf);
    if (seen->request == 0) {
        /* At its own size, the picture the whole-file load gave. */
        const GdkPixbuf *whole = seen->whole;
        int row;
        require (whole != NULL && gdk_pixbuf_get_width (whole) == width &&
                 gdk_pixbuf_get_height (whole) == gdk_pixbuf_get_height (pixbuf));
        for (row = y; row < y + height; ++row)
            require (memcmp (gdk_pixbuf_read_pixels (pixbuf) + (size_t) row * gdk_pixbuf_get_rowstride (pixbuf),
                             gdk_pixbuf_read_pixels (whole) + (size_t) row * gdk_pixbuf_get_rowstride (whole),
                             (size_t) width * 3) == 0);
    }
}

int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
    static GdkPixbufModule module;
    GError *error = NULL;
    GdkPixbuf *whole = NULL;
    gpointer context;
    Seen seen = { 0 };
    size_t at = 0, turn = 0;
    gboolean fed = TRUE, stopped;
    FILE *file;

    if (module.load == NULL)
        fill_vtable (&module);

    /* Whole, through a FILE that cannot say its size (as a pipe). */
    file = size > 0 ? fmemopen ((void *) data, size, "rb") : NULL;
    if (file != NULL) {
        whole = module.load (file, &error);
        fclose (file);
        require ((whole == NULL) == (error != NULL));
        if (whole != NULL)
            seen.sum += touch (whole);
        g_clear_error (&error);
    }

    /* Incremental: chunks of 1 to 9,436 bytes, as the bytes at the end
     * choose, and a size request from the last. */
    seen.whole = whole;
    seen.request = size > 0 ? data[size - 1] % 8 : 0;
    context = module.begin_load (on_size, on_prepared, on_updated, &seen, &error);
    require (context != NULL && error == NULL);
    while (fed && at < size) {
        const size_t choice = data[size - 1 - turn % (size < 8 ? size : 8)];
        const size_t chunk = MIN (size - at, 1 + choice * choice / 7);
        fed = module.load_increment (context, data + at, (guint) chunk, &error);
        require (fed == (error == NULL));
        at += chunk;
        ++turn;
    }
    stopped = module.stop_load (context, fed ? &error : NULL);
    require (!fed || stopped == (error == NULL));
    /* A picture both ways or neither: the same bytes, the same outcome. */
    require ((fed && stopped && seen.prepared) == (whole != NULL));
    if (whole != NULL)
        require (seen.updated_rows > 0 && seen.width == gdk_pixbuf_get_width (whole) &&
                 seen.height == gdk_pixbuf_get_height (whole));
    g_clear_error (&error);
    g_clear_object (&whole);
    return 0;
}

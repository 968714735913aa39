/* The picture library from C: open a drawing, describe it, read it as RGB. */
#include <stdio.h>
#include <stdlib.h>

#include "cdrpicture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: show_preview DRAWING\n");
        return 2;
    }
    cdrp_error err;
    cdrp_drawing* d = cdrp_open_path(argv[1], NULL, &err);
    if (!d) {
        fprintf(stderr, "%s: %s\n", argv[1], err.message);
        return 1;
    }
    const cdrp_description* p = cdrp_describe(d);
    /* Rows are packed at 3 bytes a pixel without padding. The cast comes first so that the product
       is computed as size_t, not int. */
    size_t stride = (size_t)p->width * 3;
    unsigned char* rgb = malloc(stride * (size_t)p->height);
    int status = rgb ? cdrp_read_picture(d, CDRP_FORM_RGB8, rgb, stride, &err) : CDRP_NO_MEMORY;
    if (status != CDRP_OK) {
        /* When malloc failed, the read never ran and err holds no message for it, so the text is
           chosen by rgb. */
        fprintf(stderr, "%s: %s\n", argv[1], rgb ? err.message : "no memory");
    } else {
        printf("%d x %d, %d bits per pixel, compression %s, first pixel %d,%d,%d\n", p->width, p->height,
               p->stored_bits, p->compression == CDRP_COMPRESSION_NONE ? "none" : "other", rgb[0], rgb[1], rgb[2]);
    }
    /* Reached on failure too; free accepts NULL. */
    free(rgb);
    cdrp_close(d);
    return status == CDRP_OK ? 0 : 1;
}

/* The native side of web/bench/bench.mjs: the median time of reading a
 * drawing's whole picture as RGBA through the picture library, in process,
 * with the drawing already in memory. Usage: native-decode FILE RUNS */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "cdrpicture.h"

/* Milliseconds on a clock that setting the time of day does not move; only differences mean
   anything. 2 s and 500000 ns give 2000.5. */
static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Gives 1, 0 or -1. Returning x - y as an int would make times 0.4 ms apart look equal. */
static int by_value(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    FILE* f = fopen(argv[1], "rb");
    if (!f) return 1;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* bytes = malloc((size_t)size);
    if (!bytes || fread(bytes, 1, (size_t)size, f) != (size_t)size) return 1;
    fclose(f);
    const int runs = atoi(argv[2]);
    double* times = calloc((size_t)runs, sizeof *times);
    for (int i = 0; i < runs; ++i) {
        /* Opening, allocating, freeing and closing are timed along with the decoding; reading the
           file is not. */
        const double start = now_ms();
        cdrp_error error;
        cdrp_drawing* d = cdrp_open_memory(bytes, (size_t)size, NULL, &error);
        if (!d) {
            fprintf(stderr, "%s\n", error.message);
            return 1;
        }
        /* The size is known only once the drawing is open, so the buffer is made anew in each run. */
        const cdrp_description* p = cdrp_describe(d);
        const size_t stride = (size_t)p->width * 4;
        unsigned char* rgba = malloc(stride * (size_t)p->height);
        if (cdrp_read_picture(d, CDRP_FORM_RGBA8, rgba, stride, &error) != CDRP_OK) {
            fprintf(stderr, "%s\n", error.message);
            return 1;
        }
        free(rgba);
        cdrp_close(d);
        times[i] = now_ms() - start;
    }
    qsort(times, (size_t)runs, sizeof *times, by_value);
    /* The middle of the sorted times: index 2 of 5 runs. For an even number it is the upper of the
       middle two, index 2 of 4. */
    printf("%f\n", times[runs / 2]);
    free(times);
    free(bytes);
    return 0;
}

/* Prints a digest of a PNG's pixels as 8-bit RGB with its width and height,
 * so that two PNGs written by different encoders (other filters, other
 * compression) can be compared pixel for pixel. Takes what cdrpreview
 * writes: 8-bit RGB, and palette pictures of 1, 2, 4 or 8 bits, not
 * interlaced. Usage: png_pixels FILE.png */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

/* Reads the PNG chunk by chunk, checks every CRC and folds each pixel into one 64-bit digest as
   soon as its row is complete, so just the current and the previous row are kept in memory. main
   does the work: IHDR sets the row size and allocates the two row buffers, PLTE fills the palette,
   and IDAT data is inflated, unfiltered and hashed. The chunks must therefore come in that order.
   Every failure ends in fail, whose return value of 1 becomes the exit code. */
static uint32_t big32(const unsigned char* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static int fail(const char* path, const char* what) {
    fprintf(stderr, "%s: %s\n", path, what);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 2) return fail("png_pixels", "usage: png_pixels FILE.png");
    FILE* f = fopen(argv[1], "rb");
    if (f == NULL) return fail(argv[1], "cannot open");
    unsigned char head[8], palette[768];
    uint32_t width = 0, height = 0, entries = 0;
    int depth = 0, colour = 0;
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return fail(argv[1], "no zlib");
    if (fread(head, 1, 8, f) != 8 || memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0) return fail(argv[1], "not a PNG");
    unsigned char *line = NULL, *above = NULL, *chunk = NULL;
    size_t lineBytes = 0, have = 0, bpp = 1;
    uint32_t rows = 0;
    uint64_t digest = 1469598103934665603u; /* FNV-1a */
    for (;;) {
        /* Length and type, four bytes each; the length counts neither of them, nor the CRC that
           follows the data. */
        unsigned char lt[8];
        if (fread(lt, 1, 8, f) != 8) return fail(argv[1], "cut short");
        const uint32_t n = big32(lt);
        /* One buffer serves all chunks and has room for the data with its four CRC bytes, so a
           single read takes both. */
        chunk = realloc(chunk, n + 4);
        if (fread(chunk, 1, n + 4, f) != n + 4) return fail(argv[1], "cut short in a chunk");
        /* The CRC covers the type and the data but not the length, hence the two chained calls. */
        uLong crc = crc32(crc32(0, lt + 4, 4), chunk, n);
        if (crc != big32(chunk + n)) return fail(argv[1], "bad CRC");
        if (memcmp(lt + 4, "IHDR", 4) == 0) {
            width = big32(chunk);
            height = big32(chunk + 4);
            depth = chunk[8];
            colour = chunk[9];
            if (chunk[12] != 0 || (colour != 2 && colour != 3) || (colour == 2 && depth != 8)) {
                return fail(argv[1], "a form this check does not read");
            }
            /* Palette rows are padded to whole bytes: 10 pixels of 1 bit need (10 + 7) / 8 = 2
               bytes. */
            lineBytes = colour == 2 ? (size_t)width * 3 : ((size_t)width * depth + 7) / 8;
            bpp = colour == 2 ? 3 : 1;
            /* One byte more than the pixels, for the filter type in front of each row. The row
               above the first one counts as zeros, which calloc supplies. */
            line = calloc(lineBytes + 1, 1);
            above = calloc(lineBytes, 1);
        } else if (memcmp(lt + 4, "PLTE", 4) == 0) {
            entries = n / 3;
            memcpy(palette, chunk, n < sizeof palette ? n : sizeof palette);
        } else if (memcmp(lt + 4, "IDAT", 4) == 0) {
            z.next_in = chunk;
            z.avail_in = n;
            /* A row may straddle IDAT chunks, so have keeps its position from one chunk to the
               next. Compressed data after the last row is ignored. */
            while (z.avail_in > 0 && rows < height) {
                z.next_out = line + have;
                z.avail_out = (uInt)(lineBytes + 1 - have);
                const int status = inflate(&z, Z_NO_FLUSH);
                if (status != Z_OK && status != Z_STREAM_END) return fail(argv[1], "bad deflate data");
                have = lineBytes + 1 - z.avail_out;
                if (have < lineBytes + 1) continue;
                have = 0;
                unsigned char* row = line + 1;
                for (size_t i = 0; i < lineBytes; ++i) {
                    const int a = i >= bpp ? row[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
                    int p = 0;
                    switch (line[0]) {
                        case 1: p = a; break;
                        case 2: p = b; break;
                        case 3: p = (a + b) / 2; break;
                        case 4: {
                            /* The Paeth predictor. With a = 10, b = 20 and c = 15, q is 15 and the
                               distances are 5, 5 and 0, so c is taken. Ties must go to a first,
                               then to b. */
                            const int q = a + b - c, pa = abs(q - a), pb = abs(q - b), pc = abs(q - c);
                            p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                            break;
                        }
                        case 0: break;
                        default: return fail(argv[1], "bad filter");
                    }
                    row[i] = (unsigned char)(row[i] + p);
                }
                /* Filters refer to the reconstructed row, so the copy comes after the loop has
                   undone the filter. */
                memcpy(above, row, lineBytes);
                for (uint32_t x = 0; x < width; ++x) {
                    unsigned char rgb[3];
                    if (colour == 2) {
                        memcpy(rgb, row + 3 * x, 3);
                    } else {
                        const size_t bit = (size_t)x * depth;
                        /* Pixels are packed from the high bit down. At depth 2, pixel 5 starts at
                           bit 10: byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3. */
                        const unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
                        if (index >= entries) return fail(argv[1], "index past the palette");
                        memcpy(rgb, palette + 3 * index, 3);
                    }
                    for (int k = 0; k < 3; ++k) digest = (digest ^ rgb[k]) * 1099511628211u;
                }
                rows += 1;
            }
        } else if (memcmp(lt + 4, "IEND", 4) == 0) {
            break;
        }
    }
    if (rows != height) return fail(argv[1], "rows missing");
    /* The digest covers the pixels alone; the printed size tells apart a 2 x 3 and a 3 x 2 picture
       of the same pixels. */
    printf("%016llx %u %u\n", (unsigned long long)digest, width, height);
    return 0;
}

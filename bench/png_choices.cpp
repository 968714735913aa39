// Size and time of PNG settings for thumbnails: each PPM (P6) picture given
// is encoded in memory with every zlib level and row filter choice below,
// all pictures in turn, three rounds, the fastest round kept; and, where
// libdeflate is found, filtered by the row above and deflated whole by
// libdeflate, the chunks put together by the tool's PNG container.
//   cdr_png_choices FILE.ppm...
// Prints one line a choice: level, filters, strategy, total bytes, ms a
// picture.
#include <png.h>
#include <zlib.h>
#ifdef CDR_BENCH_LIBDEFLATE
#include <libdeflate.h>

#include "png_chunks.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

bool readPpm(const char* path, Picture* p) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    int maxval = 0;
    const bool header = std::fscanf(f, "P6 %d %d %d", &p->width, &p->height, &maxval) == 3 && maxval == 255 &&
                        std::fgetc(f) != EOF;
    p->rgb.resize(3 * static_cast<size_t>(p->width) * static_cast<size_t>(p->height));
    const bool body = header && std::fread(p->rgb.data(), 1, p->rgb.size(), f) == p->rgb.size();
    std::fclose(f);
    return body;
}

struct Choice {
    int level;
    int filters;
    const char* filterName;
    int strategy;
    const char* strategyName;
    int memLevel = 8;    // zlib's default
    int windowBits = 15;
};

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void noFlush(png_structp) {}

size_t encode(const Picture& p, const Choice& c, std::vector<uint8_t>& out) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, c.level);
    png_set_compression_strategy(png, c.strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, c.filters);
    png_set_compression_mem_level(png, c.memLevel);
    png_set_compression_window_bits(png, c.windowBits);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y) png_write_row(png, p.rgb.data() + 3 * static_cast<size_t>(p.width) * y);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

#ifdef CDR_BENCH_LIBDEFLATE
// The whole picture filtered by the row above and deflated in one call by
// libdeflate, the chunks put together as the tool does. The compressor and the blocks
// are kept from one picture to the next, as the tool's workers keep them.
size_t encodeWhole(const Picture& p, int level, std::vector<uint8_t>& out) {
    const size_t rowBytes = 3 * static_cast<size_t>(p.width);
    static std::vector<uint8_t> filtered, z;
    filtered.resize((rowBytes + 1) * p.height);
    for (int y = 0; y < p.height; ++y) {
        uint8_t* f = filtered.data() + (rowBytes + 1) * y;
        const uint8_t* row = p.rgb.data() + rowBytes * y;
        f[0] = y == 0 ? 0 : 2;
        if (y == 0) {
            std::memcpy(f + 1, row, rowBytes);
        } else {
            for (size_t i = 0; i < rowBytes; ++i) f[1 + i] = static_cast<uint8_t>(row[i] - row[i - rowBytes]);
        }
    }
    static libdeflate_compressor* compressors[13] = {};
    libdeflate_compressor*& c = compressors[level];
    if (c == nullptr) c = libdeflate_alloc_compressor(level);
    z.resize(libdeflate_zlib_compress_bound(c, filtered.size()));
    z.resize(libdeflate_zlib_compress(c, filtered.data(), filtered.size(), z.data(), z.size()));
    cdrpreview::PngHeader header;
    header.width = static_cast<uint32_t>(p.width);
    header.height = static_cast<uint32_t>(p.height);
    out = cdrpreview::pngStart(header);
    cdrpreview::appendPngChunk(out, "IDAT", z.data(), z.size());
    cdrpreview::appendPngChunk(out, "IEND", nullptr, 0);
    return out.size();
}
#endif

// Milliseconds a picture of the fastest of three rounds of encoding every
// picture; the bytes of all pictures in *bytes.
template <typename Encode>
double fastestRound(const std::vector<Picture>& pictures, Encode encodeOne, size_t* bytes) {
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        *bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const Picture& p : pictures) *bytes += encodeOne(p);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, ms);
    }
    return best / static_cast<double>(pictures.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Picture> pictures;
    for (int i = 1; i < argc; ++i) {
        Picture p;
        if (!readPpm(argv[i], &p)) {
            std::fprintf(stderr, "cdr_png_choices: cannot read %s as a P6 picture\n", argv[i]);
            return 1;
        }
        pictures.push_back(std::move(p));
    }
    if (pictures.empty()) {
        std::fprintf(stderr, "usage: cdr_png_choices FILE.ppm...\n");
        return 2;
    }
    std::vector<Choice> choices;
    const std::pair<int, const char*> filters[] = {{PNG_FILTER_NONE, "none"},   {PNG_FILTER_SUB, "sub"},
                                                   {PNG_FILTER_UP, "up"},       {PNG_FILTER_PAETH, "paeth"},
                                                   {PNG_ALL_FILTERS, "all (adaptive)"}};
    for (int level : {1, 2, 3, 4, 6, 9}) {
        for (const auto& [bits, name] : filters) choices.push_back({level, bits, name, Z_DEFAULT_STRATEGY, "default"});
    }
    for (const auto& [bits, name] : filters) choices.push_back({1, bits, name, Z_RLE, "rle"});
    for (const auto& [bits, name] : filters) choices.push_back({1, bits, name, Z_HUFFMAN_ONLY, "huffman only"});
    for (int level : {1, 2}) choices.push_back({level, PNG_FILTER_UP, "up", Z_FILTERED, "filtered"});
    // zlib's hash table and window, smaller than its defaults, for the two
    // cheapest choices.
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_RLE}) {
        for (const auto& [mem, window] : {std::pair{9, 15}, std::pair{6, 15}, std::pair{4, 15}, std::pair{8, 12},
                                          std::pair{6, 12}}) {
            choices.push_back({1, PNG_FILTER_UP, "up", strategy, strategy == Z_RLE ? "rle" : "default", mem, window});
        }
    }
    std::printf("level\tfilters\tstrategy\tmem_level\twindow_bits\tbytes\tms_per_picture\n");
    std::vector<uint8_t> out;
    for (const Choice& c : choices) {
        size_t bytes = 0;
        const double ms = fastestRound(pictures, [&](const Picture& p) { return encode(p, c, out); }, &bytes);
        std::printf("%d\t%s\t%s\t%d\t%d\t%zu\t%.3f\n", c.level, c.filterName, c.strategyName, c.memLevel, c.windowBits,
                    bytes, ms);
    }
#ifdef CDR_BENCH_LIBDEFLATE
    // libdeflate's levels on the whole filtered picture, as the tool deflates
    // thumbnails when it has libdeflate.
    for (int level : {1, 2, 3, 4, 6}) {
        size_t bytes = 0;
        const double ms = fastestRound(pictures, [&](const Picture& p) { return encodeWhole(p, level, out); }, &bytes);
        std::printf("libdeflate %d\tup\twhole picture\t-\t-\t%zu\t%.3f\n", level, bytes, ms);
    }
#endif
    return 0;
}

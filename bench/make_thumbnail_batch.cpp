// Writes a batch of preview-sized drawings for timing thumbnails, each also
// as a BMP file for other thumbnailers:
//   cdr_make_thumbnail_batch OUTDIR [COUNT]
// gives OUTDIR/cdr/NNNN.cdr and OUTDIR/bmp/NNNN.bmp. The longer side is 96
// to 1,200 pixels, the shorter 50 to 100% of it; 60% of the drawings are
// 8-bit, 40% 24-bit, all on the benchmark's natural content (gradients,
// flat shapes, thin strokes). The same COUNT gives the same batch.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench_pictures.h"

namespace {

bool writeFile(const std::filesystem::path& path, const cdrtest::Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: cdr_make_thumbnail_batch OUTDIR [COUNT]\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
    std::error_code error;
    for (const char* sub : {"cdr", "bmp"}) std::filesystem::create_directories(out / sub, error);
    std::mt19937 random(17);
    std::uniform_int_distribution<int> longer(96, 1200), share(50, 100), kind(0, 9), turn(0, 1);
    for (int i = 0; i < count; ++i) {
        const int32_t a = longer(random);
        const int32_t b = a * share(random) / 100;
        const bool tall = turn(random) == 1;
        const cdrtest::Form form = kind(random) < 6 ? cdrtest::Form::Pal8 : cdrtest::Form::Rgb24;
        const cdrbench::BenchPicture picture =
            cdrbench::makePictureOfSize(form, cdrbench::Content::Natural, tall ? b : a, tall ? a : b);
        char name[16];
        std::snprintf(name, sizeof name, "%04d", i);
        if (!writeFile(out / "cdr" / (std::string(name) + ".cdr"), picture.cdr) ||
            !writeFile(out / "bmp" / (std::string(name) + ".bmp"), picture.bmp)) {
            std::fprintf(stderr, "cdr_make_thumbnail_batch: cannot write %s in %s\n", name, out.c_str());
            return 1;
        }
    }
    std::printf("%d drawings in %s\n", count, out.c_str());
    return 0;
}

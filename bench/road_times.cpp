// The reader's whole road against the copy limits on the large pictures,
// timed with the clock alone so it builds wherever the module does (the
// 32-bit build included, which has no Google Benchmark). Each figure is the
// median of nine runs, in ns a delivered pixel, all in one run:
//   cdr_road_times [FORM...]      (default: every form)
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "copy_limits.h"
#include "reader_road.h"
#include "rows/row_kernels.h"

namespace {

using namespace cdrbench;

// An odd count leaves one run in the middle: index 9 / 2 = 4 after sorting, with four runs on
// either side.
constexpr int kRuns = 9;

// The median keeps a few disturbed runs from moving the figure, as an average would not. With a
// middle run of 900,000 ns and 300,000 pixels the result is 3 ns a pixel. What run allocates
// counts as part of its time.
template <typename Run>
double medianNsPerPixel(int64_t pixels, Run run) {
    std::vector<double> ns;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ns.begin(), ns.end());
    return ns[kRuns / 2] / static_cast<double>(pixels);
}

// A block made fresh for every run, as a host would give each picture.
struct Fresh {
    uint8_t* block = nullptr;
    uint8_t* make(size_t bytes) {
        // The previous block goes first, so one block at most is held, and a pointer from an
        // earlier make is dead after this call.
        std::free(block);
        // The size is rounded to a multiple of 64 to fit the alignment, with 64 bytes to spare:
        // 100 becomes 227 / 64 * 64 = 192, and 0 still gives 64.
        block = static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 127) / 64 * 64));
        return block;
    }
    ~Fresh() { std::free(block); }
};

// Reads four bytes, lowest first: 36 00 00 00 hex gives 54. The top byte is made unsigned before
// its shift, since 0x80 or more moved up by 24 would not fit a signed int.
uint32_t read32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

int main(int argc, char** argv) {
    // These two settings keep large blocks on the heap and freed memory in the process, so that
    // repeated runs can reuse pages instead of having them mapped anew each time. They must come
    // before the first large allocation.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::printf("row loops the reader runs here: %s; %zu-bit build\n",
                cdr::kernelVersionName(cdr::processorKernelVersion()), 8 * sizeof(void*));
    std::printf("form\tcontent\treader\tmemcpy\tmemcpy+swap\twindow\treader/memcpy\treader/limit\n");
    for (Form form : kBenchForms) {
        const std::string name = cdrtest::formName(form);
        bool wanted = argc == 1;
        for (int i = 1; i < argc; ++i) wanted = wanted || name == argv[i];
        if (!wanted) continue;
        for (Content content : {Content::Natural, Content::Noise}) {
            const BenchPicture p = makePicture(form, content, Size::Large);
            ReaderRoad road(p.cdr);
            std::vector<uint8_t> delivered;
            // This untimed run supplies the row size and height for the copies below, and its rows
            // are their source.
            const RoadResult r = road.run([&](size_t bytes) {
                delivered.resize(bytes);
                return delivered.data();
            });
            if (!r.ok) {
                std::fprintf(stderr, "cdr_road_times: the reader delivered too few rows of %s\n", p.name().c_str());
                return 1;
            }
            Fresh out;
            // The reader and the copies each take a new block from out inside the timed part, so
            // that cost weighs on both sides of the ratios.
            const double reader = medianNsPerPixel(p.pixels(), [&] { road.run([&](size_t b) { return out.make(b); }); });
            const double copy = medianNsPerPixel(p.pixels(), [&] {
                copyRows(delivered.data(), out.make(delivered.size()), r.rowBytes, r.height);
            });
            // Zero means not measured and prints as a dash; limit picks swap or window only for
            // forms that set them.
            double swap = 0, window = 0;
            if (form == Form::Rgb24) {
                swap = medianNsPerPixel(p.pixels(), [&] {
                    copyRowsSwapped(delivered.data(), out.make(delivered.size()), r.width, r.height);
                });
            }
            if (isUncompressed(form)) {
                // A BMP file header holds the offset of the pixel data at byte 10.
                const size_t bitsAt = read32(p.bmp, 10);
                // Stored rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits,
                // and (120 + 31) / 32 * 4 = 16 bytes.
                const int64_t stride = (int64_t{p.width} * bitsOfRow(form) + 31) / 32 * 4;
                std::vector<uint8_t> w(kLimitWindowBytes);
                window = medianNsPerPixel(p.pixels(), [&] {
                    copyThroughWindow(p.bmp.data() + bitsAt, static_cast<int64_t>(p.bmp.size() - bitsAt), stride,
                                      out.make(delivered.size()), r.rowBytes, r.height, form == Form::Rgb24, w.data());
                });
            }
            // The limit each form's target is set against.
            const double limit = form == Form::Rgb24 ? swap : isUncompressed(form) ? window : copy;
            std::printf("%s\t%s\t%.4g\t%.4g\t%s\t%s\t%.2f\t%.2f\n", name.c_str(), contentName(content), reader, copy,
                        swap > 0 ? std::to_string(swap).substr(0, 6).c_str() : "-",
                        window > 0 ? std::to_string(window).substr(0, 6).c_str() : "-", reader / copy, reader / limit);
        }
    }
    return 0;
}

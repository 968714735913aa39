// Decodes one benchmark picture through the reader's whole road, for
// instruction counts under callgrind (collected in decodeOnce alone, when
// run with --instr-atstart=no).
// Usage: cdr_count FORM CONTENT [WIDTH HEIGHT]; prints the delivered pixels
// and, for 24-bit and 5-6-5 pictures, the version of the row loops this
// processor gets (as the module asks it), else "-".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "bench_pictures.h"
#include "reader_road.h"
#include "rows/row_kernels.h"

namespace {

using namespace cdrbench;

bool formNamed(const std::string& name, Form* form) {
    for (Form f : kBenchForms) {
        if (name == cdrtest::formName(f)) {
            *form = f;
            return true;
        }
    }
    return false;
}

RoadResult decodeOnce(ReaderRoad& road, uint8_t* out) {
    CALLGRIND_START_INSTRUMENTATION;
    const RoadResult r = road.run([out](size_t) { return out; });
    CALLGRIND_STOP_INSTRUMENTATION;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    Form form{};
    if (argc < 3 || !formNamed(argv[1], &form) ||
        (std::strcmp(argv[2], "natural") != 0 && std::strcmp(argv[2], "noise") != 0)) {
        std::fprintf(stderr, "usage: cdr_count FORM natural|noise [WIDTH HEIGHT]\n");
        return 2;
    }
    const Content content = std::strcmp(argv[2], "natural") == 0 ? Content::Natural : Content::Noise;
    const int32_t w = argc > 4 ? std::atoi(argv[3]) : 256;
    const int32_t h = argc > 4 ? std::atoi(argv[4]) : 256;
    const BenchPicture picture = makePictureOfSize(form, content, w, h);
    ReaderRoad road(picture.cdr);
    std::string out(static_cast<size_t>(w) * h * 3 + 64, '\0');
    const RoadResult r = decodeOnce(road, reinterpret_cast<uint8_t*>(out.data()));
    if (!r.ok) {
        std::fprintf(stderr, "cdr_count: the reader delivered %lld of %d rows\n", static_cast<long long>(r.rows), r.height);
        return 1;
    }
    const bool loops = form == Form::Rgb24 || form == Form::Rgb565;
    std::printf("%lld\t%s\n", static_cast<long long>(picture.pixels()),
                loops ? cdr::kernelVersionName(cdr::processorKernelVersion()) : "-");
    return 0;
}

// Times the reader's whole road, the limits and every peer found at build
// time on the same pictures, in one run. Usage:
//   cdr_bench [--sizes=preview|large|all] [--pictures=REGEX] [benchmark flags]
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "heap_peak.h"
#include "copy_limits.h"
#include "peers/peer.h"
#include "reader_road.h"
#include "rows/row_kernels.h"

namespace cdrbench {
namespace {

// Distances of the output's start past a 64-byte boundary. 4 and 12 break 16-byte alignment, 32
// keeps 32-byte alignment but not 64. registerCase runs the nonzero ones just for large natural
// pictures.
constexpr size_t kAlignments[] = {0, 4, 12, 32};

// An output block made fresh for each iteration, offset bytes past a
// 64-byte boundary.
class FreshOutput {
public:
    uint8_t* make(size_t bytes, size_t offset) {
        // The previous block goes before the next is made, so a pointer from an earlier make is
        // dead after this call.
        std::free(block_);
        // aligned_alloc wants a multiple of 64, so this rounds bytes + offset up to one and adds
        // 64 spare bytes. For 100 bytes at offset 12 it gives 239 / 64 * 64 = 192.
        block_ = static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + offset + 127) / 64 * 64));
        return block_ + offset;
    }
    ~FreshOutput() { std::free(block_); }

private:
    uint8_t* block_ = nullptr;
};

// One prepared picture with what the reader made of it. The registered benchmarks hold plain
// pointers to it, so it must stay at its address, unchanged, until they have run.
struct Case {
    BenchPicture picture;
    RoadResult road;
    std::vector<uint8_t> delivered;  // the reader's rows, for the copy limits
    std::vector<uint8_t> readerRgb;
    size_t readerHeap = 0;
};

void setCounters(benchmark::State& state, const Case& c, size_t heapBytes) {
    const double pixels = static_cast<double>(c.picture.pixels());
    // Google Benchmark multiplies the value by the iterations, divides by the time and then
    // inverts the result. For 65,536 pixels the value is 6.5536e-5, so an iteration of 65.536
    // microseconds comes out as 1, one nanosecond a pixel.
    state.counters["ns_px"] = benchmark::Counter(pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
    state.counters["heap_MiB"] = static_cast<double>(heapBytes) / (1 << 20);
    // Throughput counts delivered bytes, not stored ones, for the peers and the limits too, so the
    // figures for one picture compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * c.road.deliveredBytes());
}

// Runs the road twice on one picture: first into a throwaway block to measure the heap, then into
// delivered, whose rows the copy limits reuse. The RGB form made from them is what checkPeer holds
// a peer's pixels against.
Case prepare(Form form, Content content, Size size) {
    Case c{makePicture(form, content, size), {}, {}, {}, 0};
    ReaderRoad road(c.picture.cdr);
    // The mark starts after the picture and the road exist, so neither the drawing's bytes nor the
    // road's construction count, while the output block made below does.
    resetHeapPeak();
    {
        FreshOutput out;
        (void)road.run([&](size_t bytes) { return out.make(bytes, 0); });
    }
    c.readerHeap = heapPeakSinceReset();
    c.road = road.run([&](size_t bytes) {
        c.delivered.resize(bytes);
        return c.delivered.data();
    }, true);
    c.readerRgb = cdrtesthost::toRgbTopDown(asDelivered(c.road, c.delivered.data()));
    return c;
}

void benchReader(benchmark::State& state, const Case* c, size_t offset) {
    // Made outside the loop, so constructing the road is not timed; allocating the output is, as
    // in the copy limits.
    ReaderRoad road(c->picture.cdr);
    FreshOutput out;
    for (auto _ : state) {
        const RoadResult r = road.run([&](size_t bytes) { return out.make(bytes, offset); });
        if (!r.ok) state.SkipWithError("the reader delivered too few rows");
        benchmark::ClobberMemory();
    }
    setCounters(state, *c, c->readerHeap);
    state.counters["module_B"] = static_cast<double>(c->road.moduleHighWater);
}

void benchMemcpy(benchmark::State& state, const Case* c, size_t offset) {
    FreshOutput out;
    for (auto _ : state) {
        copyRows(c->delivered.data(), out.make(c->delivered.size(), offset), c->road.rowBytes, c->road.height);
        benchmark::ClobberMemory();
    }
    setCounters(state, *c, c->delivered.size());
}

void benchSwap(benchmark::State& state, const Case* c) {
    FreshOutput out;
    for (auto _ : state) {
        copyRowsSwapped(c->delivered.data(), out.make(c->delivered.size(), 0), c->road.width, c->road.height);
        benchmark::ClobberMemory();
    }
    setCounters(state, *c, c->delivered.size());
}

uint32_t read32(const Bytes& b, size_t at) {
    // The least significant byte comes first: 36 04 00 00 reads as 0x436 = 1078. The top byte is
    // widened before its shift, since a value from 0x80 up would otherwise reach an int's sign
    // bit. at + 3 must lie inside b.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void benchWindow(benchmark::State& state, const Case* c) {
    const Bytes& bmp = c->picture.bmp;
    const size_t bitsAt = read32(bmp, 10);
    // Stored rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4
    // = 16 bytes rather than 15.
    const int64_t stride = (int64_t{c->picture.width} * bitsOfRow(c->picture.form) + 31) / 32 * 4;
    std::vector<uint8_t> window(kLimitWindowBytes);
    FreshOutput out;
    for (auto _ : state) {
        copyThroughWindow(bmp.data() + bitsAt, static_cast<int64_t>(bmp.size() - bitsAt), stride,
                          out.make(c->delivered.size(), 0), c->road.rowBytes, c->road.height,
                          c->picture.form == Form::Rgb24, window.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, *c, c->delivered.size() + window.size());
}

// One version of the 24-bit or 5-6-5 row loop alone on the stored rows,
// each straight into its place in a fresh output.
void benchLoop(benchmark::State& state, const Case* c, cdr::KernelVersion version) {
    const Bytes& bmp = c->picture.bmp;
    const uint8_t* stored = bmp.data() + read32(bmp, 10);
    const int64_t stride = (int64_t{c->picture.width} * bitsOfRow(c->picture.form) + 31) / 32 * 4;
    const cdr::RowKernels kernels = cdr::kernelsOf(version);
    const cdr::RowKernel loop = c->picture.form == Form::Rgb24 ? kernels.swapBlueAndRed : kernels.widen565;
    FreshOutput out;
    for (auto _ : state) {
        uint8_t* rows = out.make(c->delivered.size(), 0);
        for (int32_t r = 0; r < c->road.height; ++r) loop(stored + r * stride, rows + int64_t{r} * c->road.rowBytes, c->road.width);
        benchmark::ClobberMemory();
    }
    setCounters(state, *c, c->delivered.size());
}

// The time covers freeing the decoded picture too. heapBytes was measured once by checkPeer, and
// peer belongs to main's vector, which outlives the run.
void benchPeer(benchmark::State& state, const Case* c, Peer* peer, size_t heapBytes) {
    for (auto _ : state) {
        if (!peer->decodeAndFree(c->picture.bmp)) state.SkipWithError("the decoder failed");
    }
    setCounters(state, *c, heapBytes);
}

// Compares a peer's pixels with the reader's; "" when they agree.
std::string checkPeer(Peer& peer, const Case& c, size_t* heapBytes) {
    resetHeapPeak();
    const bool decoded = peer.decodeAndFree(c.picture.bmp);
    *heapBytes = heapPeakSinceReset();
    PeerImage image;
    if (!decoded || !peer.decodeToRgb(c.picture.bmp, &image)) return "fails to decode";
    // Checked before the samples, because the loop below reads readerRgb at the peer's indices.
    if (image.width != c.road.width || image.height != c.road.height) return "delivers another size";
    int64_t differing = 0;
    int maxDiff = 0;
    for (size_t i = 0; i < image.rgb.size(); ++i) {
        const int d = std::abs(image.rgb[i] - c.readerRgb[i]);
        if (d != 0) ++differing;
        if (d > maxDiff) maxDiff = d;
    }
    const std::string form = "delivers " + image.delivers;
    if (differing == 0) return form;
    // 5- and 6-bit samples may be widened by shifting alone: up to 7 lower.
    const int widening = c.picture.form == Form::Rgb565 ? 7 : 0;
    // Some sample differs here, so maxDiff is at least 1 and a widening of 0 makes the verdict
    // WRONG. For 5-6-5, 31 shifted up gives 248 where full widening gives 255, a difference of 7
    // that still passes; 8 would not.
    const char* kind = maxDiff <= widening ? (maxDiff <= 1 ? " (rounding)" : " (widened by shift)") : " (WRONG)";
    return form + ", " + std::to_string(differing) + " samples differ by up to " + std::to_string(maxDiff) + kind;
}

// Matches the texts checkPeer builds, so a change of wording there must be made here too.
bool isWrong(const std::string& verdict) {
    return verdict == "fails to decode" || verdict == "delivers another size" ||
           verdict.find("(WRONG)") != std::string::npos;
}

void registerCase(const Case* c, std::vector<std::unique_ptr<Peer>>& peers) {
    const std::string name = c->picture.name();
    const bool alignments = c->picture.size == Size::Large && c->picture.content == Content::Natural;
    for (size_t offset : kAlignments) {
        if (offset != 0 && !alignments) continue;
        const std::string suffix = "/align" + std::to_string(offset);
        benchmark::RegisterBenchmark(("reader/" + name + suffix).c_str(), benchReader, c, offset);
        benchmark::RegisterBenchmark(("memcpy/" + name + suffix).c_str(), benchMemcpy, c, offset);
    }
    if (c->picture.form == Form::Rgb24) benchmark::RegisterBenchmark(("memcpy+swap/" + name).c_str(), benchSwap, c);
    if (isUncompressed(c->picture.form)) benchmark::RegisterBenchmark(("window/" + name).c_str(), benchWindow, c);
    if (c->picture.form == Form::Rgb24 || c->picture.form == Form::Rgb565) {
        for (cdr::KernelVersion v : {cdr::KernelVersion::kPortable, cdr::KernelVersion::kSsse3, cdr::KernelVersion::kAvx2}) {
            // Loops beyond the processor's own version could stop the program with an illegal
            // instruction. The test needs the enum's values to rise from portable through SSSE3 to
            // AVX2.
            if (static_cast<int32_t>(v) > static_cast<int32_t>(cdr::processorKernelVersion())) continue;
            benchmark::RegisterBenchmark(("loop-" + std::string(cdr::kernelVersionName(v)) + "/" + name).c_str(),
                                         benchLoop, c, v);
        }
    }
    for (auto& peer : peers) {
        if (!peer->takes(c->picture.form)) continue;
        size_t heapBytes = 0;
        const std::string verdict = checkPeer(*peer, *c, &heapBytes);
        benchmark::AddCustomContext(std::string("check ") + peer->name() + " " + name, verdict);
        std::fprintf(stderr, "check %-10s %-28s %s\n", peer->name(), name.c_str(), verdict.c_str());
        // A peer with a wrong verdict stays in the context and on stderr but gets no timing, since
        // its speed would stand for different work.
        if (isWrong(verdict)) continue;
        benchmark::RegisterBenchmark((std::string(peer->name()) + "/" + name).c_str(), benchPeer, c, peer.get(),
                                     heapBytes);
    }
}

// The pictures to prepare, from --sizes=preview|large|all and
// --pictures=REGEX (matched against form/content/size), taken out of the
// arguments.
struct Selection {
    std::vector<Size> sizes = {Size::Preview, Size::Large};
    std::regex pictures{".*"};
    bool wants(Form form, Content content, Size size) const {
        const std::string name = std::string(cdrtest::formName(form)) + "/" + contentName(content) + "/" + sizeName(size);
        // regex_search matches a part of the name, so noise/large picks the large noise pictures
        // of every form.
        return std::regex_search(name, pictures);
    }
};

// Takes out the program's own two flags and closes the gap in argv, since
// ReportUnrecognizedArguments would reject them later: cdr_bench --sizes=large
// --benchmark_filter=x leaves argc 2 with the filter at index 1.
Selection takeSelection(int* argc, char** argv) {
    Selection selection;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--sizes=", 0) == 0) {
            const std::string v = arg.substr(8);
            if (v == "preview") selection.sizes = {Size::Preview};
            // Other values, "all" among them, leave both default sizes in place.
            if (v == "large") selection.sizes = {Size::Large};
        } else if (arg.rfind("--pictures=", 0) == 0) {
            selection.pictures = std::regex(arg.substr(11));
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return selection;
}

}  // namespace
}  // namespace cdrbench

int main(int argc, char** argv) {
    using namespace cdrbench;
    const Selection selection = takeSelection(&argc, argv);
    // Every block from the heap, none handed back to the system: a fresh
    // output then costs the same at every size instead of page faults that
    // only blocks past the allocator's mapping threshold pay.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    // The module asks the processor the same way when it makes a picture object.
    benchmark::AddCustomContext("row loops", cdr::kernelVersionName(cdr::processorKernelVersion()));
    std::fprintf(stderr, "row loops the reader runs here: %s\n", cdr::kernelVersionName(cdr::processorKernelVersion()));
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::vector<std::unique_ptr<Peer>> peers = availablePeers();
    for (const std::string& note : absentPeerNotes()) {
        std::fprintf(stderr, "peer skipped: %s\n", note.c_str());
        benchmark::AddCustomContext("peer skipped " + note.substr(0, note.find(':')), note);
    }
    // Held by pointer, so a Case keeps its address when the vector grows.
    std::vector<std::unique_ptr<Case>> cases;
    for (Size size : selection.sizes) {
        for (Form form : kBenchForms) {
            for (Content content : {Content::Natural, Content::Noise}) {
                // Tested before prepare, which would build the picture and decode it twice.
                if (!selection.wants(form, content, size)) continue;
                cases.push_back(std::make_unique<Case>(prepare(form, content, size)));
                registerCase(cases.back().get(), peers);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

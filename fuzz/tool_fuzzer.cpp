// Fuzz target for cdrpreview's own code. The first byte chooses what is
// driven; each part checks its results against a second, plain account of
// what they must be, and aborts when they differ.
//   0: the command line and the job plan, from words split at zero bytes,
//      in an empty folder; every name shown or put in JSON must stay one
//      line of text, and no two jobs may write one picture.
//   1: a writer (PNG, BMP, PPM; seekable or not; spooled in bands of a few
//      bytes so that rows go through the scratch file), on a picture of
//      any size from rows given in part; read back, it must hold those
//      rows and copies of the blank row for the rest.
//   2: the row pipeline on a 24-bit drawing built from the input, cut
//      short, scaled to any size: it must give what scaling every row,
//      the missing ones blank, gives.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cdr_builder.h"
#include "cdrpicture_scaler.hpp"
#include "describe.h"
#include "job_plan.h"
#include "options.h"
#include "picture_writer.h"
#include "row_pipeline.h"
#include "shown_name.h"

#ifndef CDR_FUZZ_MAX_PIXELS
#error "CDR_FUZZ_MAX_PIXELS comes from fuzz/CMakeLists.txt"
#endif

namespace {

using namespace cdrpreview;
using Bytes = std::vector<uint8_t>;

void require(bool held, const char* what) {
    if (held) return;
    std::fprintf(stderr, "tool fuzz check failed: %s\n", what);
    std::abort();
}

// Reads the input a byte or a number at a time; zeros once it is used up.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t number(uint32_t below) {
        const uint32_t v = byte() | (byte() << 8);
        return below == 0 ? 0 : v % below;
    }
    Bytes rest(size_t most) {
        const size_t n = std::min(most, size - std::min(at, size));
        Bytes out(data + at, data + at + n);
        at += n;
        return out;
    }
};

// What a terminal or a JSON reader receives must be one line of text.
void requireOneLineOfText(const std::string& text, bool json) {
    for (size_t i = 0; i < text.size();) {
        uint32_t c = 0;
        const size_t length = utf8SequenceAt(text, i, &c);
        require(length > 0, "shown text is not UTF-8");
        require(c >= 0x20 && (c < 0x7F || c >= 0xA0), "shown text holds a control character");
        i += length;
    }
    if (json) require(text.size() >= 2 && text.front() == '"' && text.back() == '"', "a JSON string is not quoted");
}

// Names from the input stay inside the empty folder the plan runs in.
std::string confined(std::string name) {
    if (name == "-") return name;
    for (char& c : name) c = c == '/' ? '_' : c;
    return name == "." || name == ".." || name.empty() ? "_" : name;
}

void commandLine(Reader& in) {
    std::vector<std::string> words = {"cdrpreview"};
    std::string word;
    for (const uint8_t b : in.rest(512)) {
        if (b != 0) {
            word += static_cast<char>(b);
            continue;
        }
        words.push_back(word);
        word.clear();
    }
    words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ParsedCommandLine parsed = parseCommandLine(static_cast<int>(words.size()), argv.data());
    for (const std::string& w : words) {
        requireOneLineOfText(shownName(w), false);
        requireOneLineOfText(jsonString(w), true);
    }
    Options& o = parsed.options;
    if (!parsed.error.empty() || o.help || o.version) return;
    require(!o.inputs.empty(), "a command line without drawings was taken");
    for (std::string& input : o.inputs) input = confined(input);
    if (!o.output.empty()) o.output = confined(o.output);
    const Plan plan = planJobs(o);
    if (!plan.usageError.empty()) return;
    std::set<std::string> outputs;
    for (const Job& job : plan.jobs) {
        require(!job.name.empty(), "a job without a name");
        require(o.info == job.output.empty() || !job.refusal.empty(), "a job's output does not match --info");
        if (!job.refusal.empty() || job.output.empty() || job.output == "-") continue;
        require(outputs.insert(std::filesystem::path(job.output).lexically_normal().string()).second,
                "two jobs write one picture");
    }
}

// ---- writers ----

struct ReadBack {
    int32_t width = 0, height = 0;
    std::vector<Bytes> rows;  // top row first, in the layout's row form
};

void pngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<std::pair<const Bytes*, size_t>*>(png_get_io_ptr(png));
    if (source->second + count > source->first->size()) png_error(png, "past the end");
    std::memcpy(out, source->first->data() + source->second, count);
    source->second += count;
}

void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool readPng(const Bytes& file, size_t rowBytes, ReadBack* back) {
    std::pair<const Bytes*, size_t> source{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);
    back->width = static_cast<int32_t>(png_get_image_width(png, info));
    back->height = static_cast<int32_t>(png_get_image_height(png, info));
    require(png_get_rowbytes(png, info) == rowBytes, "PNG rows are not the layout's rows");
    back->rows.assign(static_cast<size_t>(back->height), Bytes(rowBytes));
    for (Bytes& row : back->rows) png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool readBmp(const Bytes& file, const PictureLayout& layout, ReadBack* back) {
    if (file.size() < 54 || file[0] != 'B' || u32(&file[2]) != file.size()) return false;
    back->width = static_cast<int32_t>(u32(&file[18]));
    back->height = static_cast<int32_t>(u32(&file[22]));
    const size_t stride = (layout.rowBytes() + 3) / 4 * 4;
    const size_t at = u32(&file[10]);
    if (at + stride * static_cast<size_t>(back->height) != file.size()) return false;
    for (int32_t y = back->height - 1; y >= 0; --y) {
        const uint8_t* row = &file[at + stride * static_cast<size_t>(y)];
        Bytes r(row, row + layout.rowBytes());
        if (!layout.indexed()) {
            for (size_t x = 0; x + 2 < r.size(); x += 3) std::swap(r[x], r[x + 2]);
        }
        back->rows.push_back(r);
    }
    return true;
}

bool readPpm(const Bytes& file, const PictureLayout& layout, ReadBack* back) {
    const std::string header = "P6\n" + std::to_string(layout.width) + " " + std::to_string(layout.height) + "\n255\n";
    if (file.size() != header.size() + layout.rowBytes() * static_cast<size_t>(layout.height)) return false;
    if (std::memcmp(file.data(), header.data(), header.size()) != 0) return false;
    back->width = layout.width;
    back->height = layout.height;
    for (int32_t y = 0; y < layout.height; ++y) {
        const uint8_t* row = &file[header.size() + layout.rowBytes() * static_cast<size_t>(y)];
        back->rows.emplace_back(row, row + layout.rowBytes());
    }
    return true;
}

// Clears the bits past the last pixel, which no format keeps.
void clearPadding(Bytes& row, const PictureLayout& layout) {
    const size_t bits = static_cast<size_t>(layout.width) * static_cast<size_t>(layout.bits);
    if (bits % 8 != 0) row.back() &= static_cast<uint8_t>(0xFF << (8 - bits % 8));
}

Bytes readWhole(std::FILE* file) {
    Bytes bytes;
    std::fflush(file);
    std::rewind(file);
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

void writer(Reader& in) {
    static const int32_t kBits[] = {1, 4, 8, 24};
    PictureLayout layout;
    const uint8_t choice = in.byte();
    const Format format = static_cast<Format>(choice % 3);
    layout.bits = format == Format::Ppm ? 24 : kBits[(choice >> 2) & 3];
    layout.width = static_cast<int32_t>(1 + in.number(300));
    layout.height = static_cast<int32_t>(1 + in.number(300));
    if (layout.indexed()) {
        for (int i = 0; i < 3 << layout.bits; ++i) layout.palette.push_back(static_cast<uint8_t>(i * 37));
    }
    const int32_t given = static_cast<int32_t>(in.number(static_cast<uint32_t>(layout.height) + 1));
    WriterOutput out;
    out.seekable = (choice & 0x40) != 0;
    out.scratchFolder = "/tmp";
    out.bandBytes = 1 + in.number(4096);
    const size_t rowBytes = layout.rowBytes();
    Bytes blank((choice & 0x80) != 0 ? in.rest(rowBytes) : Bytes{});
    blank.resize(rowBytes, 0);
    clearPadding(blank, layout);
    std::vector<Bytes> stored;  // bottom row first
    const Bytes seed = in.rest(4096);
    for (int32_t y = 0; y < given; ++y) {
        Bytes row(rowBytes);
        for (size_t i = 0; i < rowBytes; ++i) row[i] = seed.empty() ? static_cast<uint8_t>(y) : seed[(y * 131 + i) % seed.size()];
        clearPadding(row, layout);
        stored.push_back(row);
    }

    char* memory = nullptr;
    size_t memorySize = 0;
    out.file = out.seekable ? std::tmpfile() : open_memstream(&memory, &memorySize);
    require(out.file != nullptr, "no file to write into");
    auto w = makeWriter(format, out, layout);
    bool written = true;
    for (const Bytes& row : stored) written = written && w->writeRow(row.data());
    written = written && w->finish(blank.data());
    if (!written) {
        // A full disk (the scratch folder's or the temporary file's) is the
        // machine's state, not the writer's fault.
        const bool noSpace = w->error() == std::strerror(ENOSPC) || w->error() == std::strerror(EDQUOT);
        if (noSpace) {
            std::fclose(out.file);
            std::free(memory);
            return;
        }
        std::fprintf(stderr, "the writer's reason: %s\n", w->error().c_str());
    }
    require(written, "a writer failed on a file that takes everything");
    Bytes file;
    if (out.seekable) {
        file = readWhole(out.file);
        std::fclose(out.file);
    } else {
        std::fclose(out.file);
        file.assign(memory, memory + memorySize);
        std::free(memory);
    }

    ReadBack back;
    const bool read = format == Format::Png   ? readPng(file, rowBytes, &back)
                      : format == Format::Bmp ? readBmp(file, layout, &back)
                                              : readPpm(file, layout, &back);
    require(read, "the written picture cannot be read back");
    require(back.width == layout.width && back.height == layout.height, "the picture has the wrong size");
    for (int32_t y = 0; y < layout.height; ++y) {
        const int32_t s = layout.height - 1 - y;
        Bytes& got = back.rows[static_cast<size_t>(y)];
        clearPadding(got, layout);
        require(got == (s < given ? stored[static_cast<size_t>(s)] : blank), "a row was not written as given");
    }
}

// ---- the row pipeline and the scaler ----

class KeptRows : public PictureWriter {
public:
    explicit KeptRows(size_t rowBytes) : rowBytes_(rowBytes) {}
    bool writeRow(const uint8_t* row) override {
        rows.emplace_back(row, row + rowBytes_);
        return true;
    }
    bool finish(const uint8_t* b) override {
        blank.assign(b, b + rowBytes_);
        return true;
    }
    std::vector<Bytes> rows;
    Bytes blank;

private:
    size_t rowBytes_;
};

void pipeline(Reader& in) {
    const int32_t width = static_cast<int32_t>(1 + in.number(200));
    const int32_t height = static_cast<int32_t>(1 + in.number(200));
    const int32_t maxSide = static_cast<int32_t>(1 + in.number(220));
    const int32_t given = static_cast<int32_t>(1 + in.number(static_cast<uint32_t>(height)));
    const size_t stride = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
    const Bytes seed = in.rest(4096);
    cdrtest::Dib dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = 24;
    dib.pixels.resize(stride * static_cast<size_t>(given));
    for (size_t i = 0; i < dib.pixels.size(); ++i) dib.pixels[i] = seed.empty() ? static_cast<uint8_t>(i) : seed[i % seed.size()];
    // Pictures over the fuzz build's pixel limit are refused before any
    // row: nothing for the pipeline to do.
    if (int64_t{width} * height > CDR_FUZZ_MAX_PIXELS) return;
    const Bytes drawingBytes = cdrtest::cdrFile(dib, false);
    cdrpicture::Options options;
    options.maxPixels = CDR_FUZZ_MAX_PIXELS;
    cdrpicture::Error error;
    auto drawing = cdrpicture::Drawing::openMemory(drawingBytes.data(), drawingBytes.size(), options, &error);
    require(drawing != nullptr, "a built drawing did not open");

    // The rows as the drawing delivers them, from a drawing of its own.
    std::vector<Bytes> delivered;
    Bytes row(static_cast<size_t>(drawing->description().rowBytes));
    {
        auto again = cdrpicture::Drawing::openMemory(drawingBytes.data(), drawingBytes.size(), options, &error);
        require(again != nullptr, "a built drawing did not open twice");
        while (again->nextRow(row.data())) delivered.push_back(row);
    }

    const PictureLayout layout = outputLayout(drawing->description(), Format::Png, maxSide);
    KeptRows kept(layout.rowBytes());
    RowPipeline pipe(*drawing, layout);
    require(pipe.start(), "a built drawing's first row did not arrive");
    // Every picture the library delivers takes its blank rest.
    const RowPipeline::Ending ending = pipe.finishInto(kept, false);
    require(ending != RowPipeline::Ending::Abandoned && ending != RowPipeline::Ending::WriterFailed,
            "a picture was not completed");

    // Every row through the scaler, the missing ones blank (black).
    std::vector<Bytes> want;
    const auto keep = [&](const uint8_t* r) {
        want.emplace_back(r, r + layout.rowBytes());
        return true;
    };
    const bool scaled = layout.width != width || layout.height != height;
    cdrpicture::AreaScaler scaler({width, height}, {std::max(layout.width, 1), std::max(layout.height, 1)});
    for (int32_t y = 0; y < height; ++y) {
        const Bytes r = static_cast<size_t>(y) < delivered.size() ? delivered[static_cast<size_t>(y)] : Bytes(row.size(), 0);
        if (scaled) {
            scaler.push(r.data(), keep);
        } else {
            keep(r.data());
        }
    }
    require(static_cast<int32_t>(want.size()) == layout.height, "the scaler gave the wrong number of rows");
    require(kept.rows.size() <= want.size(), "the pipeline gave too many rows");
    for (size_t y = 0; y < want.size(); ++y) {
        const Bytes& got = y < kept.rows.size() ? kept.rows[y] : kept.blank;
        require(got == want[y], "a row differs from scaling every row");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    switch (in.byte() % 3) {
        case 0: commandLine(in); break;
        case 1: writer(in); break;
        default: pipeline(in); break;
    }
    return 0;
}

namespace {
char workFolder[] = "/tmp/cdrpreview-fuzz-XXXXXX";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The job plan looks at names in the working folder: an empty one,
    // removed at the end (nothing is written into it).
    if (::mkdtemp(workFolder) == nullptr || ::chdir(workFolder) != 0) std::abort();
    std::atexit([] { ::rmdir(workFolder); });
    return 0;
}

// PNG with zlib alone, for builds without libpng (the Windows build): the
// chunks are written here and the rows deflated as a stream. As with
// libpng: rows top row first, so the rows are spooled until the last is in;
// palette pictures as palette PNGs of their depth without filters; RGB rows
// each with the filter whose bytes sum smallest as signed values (libpng's
// choice), at zlib's default level; thumbnails at level 1, every row
// filtered by the row above.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "picture_writer.h"
#include "png_chunks.h"

namespace cdrpreview {
namespace {

constexpr uint32_t kPixelsPerMetre = 3780;  // 96 pixels an inch
constexpr int kThumbnailLevel = 1;
constexpr size_t kIdatBytes = size_t{1} << 16;

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// row filtered into line (its filter byte first); above is the row above,
// or null for the first row; bpp the bytes a pixel (1 for palette rows).
// One loop a filter: the first bpp bytes have no left neighbour.
void filterRow(Filter filter, const uint8_t* row, const uint8_t* above, size_t n, size_t bpp, uint8_t* line) {
    line[0] = filter;
    uint8_t* out = line + 1;
    if (above == nullptr && (filter == kUp || filter == kPaeth || filter == kAverage)) {
        // Against a row of zeros: up is none, Paeth is sub, average halves the left.
        if (filter == kUp) filter = kNone;
        if (filter == kPaeth) filter = kSub;
    }
    const size_t first = std::min(bpp, n);
    switch (filter) {
        case kNone: std::memcpy(out, row, n); break;
        case kSub:
            std::memcpy(out, row, first);
            for (size_t i = first; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
            break;
        case kUp:
            for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
            break;
        case kAverage:
            if (above == nullptr) {
                std::memcpy(out, row, first);
                for (size_t i = first; i < n; ++i) out[i] = static_cast<uint8_t>(row[i] - row[i - bpp] / 2);
                break;
            }
            for (size_t i = 0; i < first; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i] / 2);
            for (size_t i = first; i < n; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - (row[i - bpp] + above[i]) / 2);
            }
            break;
        case kPaeth:
            for (size_t i = 0; i < first; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
            for (size_t i = first; i < n; ++i) {
                out[i] = static_cast<uint8_t>(row[i] - paeth(row[i - bpp], above[i], above[i - bpp]));
            }
            break;
    }
}

uint64_t signedSum(const uint8_t* line, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 1; i <= n; ++i) sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(line[i])));
    return sum;
}

class PngWriter : public SpoolingWriter {
public:
    using SpoolingWriter::SpoolingWriter;

    ~PngWriter() override {
        if (started_) deflateEnd(&stream_);
    }

private:
    bool encodeRows(const uint8_t* blank) override {
        if (!writeHead()) return false;
        const int level = layout_.thumbnail ? kThumbnailLevel : Z_DEFAULT_COMPRESSION;
        const int strategy = layout_.indexed() ? Z_DEFAULT_STRATEGY : Z_FILTERED;
        if (deflateInit2(&stream_, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) {
            return fail("cannot start the PNG encoder");
        }
        started_ = true;
        TopDownRows rows(spool_, layout_.height, blank);
        const size_t n = layout_.rowBytes();
        const size_t bpp = layout_.indexed() ? 1 : 3;
        std::vector<uint8_t> above(n), best(n + 1), trial(n + 1);
        const int64_t blankRows = rows.blankRows();
        for (int32_t y = 0; y < layout_.height; ++y) {
            const uint8_t* row = rows.next();
            if (row == nullptr) return fail(spool_.error());
            const uint8_t* previous = y > 0 ? above.data() : nullptr;
            chooseFilter(row, previous, n, bpp, y > 0 && y < blankRows, &best, &trial);
            if (!deflateLine(best.data(), n + 1, Z_NO_FLUSH)) return false;
            std::memcpy(above.data(), row, n);
        }
        if (!deflateLine(nullptr, 0, Z_FINISH)) return false;
        std::vector<uint8_t> tail;
        appendPngChunk(tail, "IEND", nullptr, 0);
        return put(file_, tail.data(), tail.size()) && flush(file_);
    }

    bool writeHead() {
        PngHeader header;
        header.width = static_cast<uint32_t>(layout_.width);
        header.height = static_cast<uint32_t>(layout_.height);
        header.bitDepth = static_cast<uint8_t>(layout_.indexed() ? layout_.bits : 8);
        header.colourType = layout_.indexed() ? 3 : 2;
        header.palette = layout_.palette.data();
        header.paletteEntries = static_cast<uint32_t>(layout_.paletteEntries());
        header.pixelsPerMetre = kPixelsPerMetre;
        const std::vector<uint8_t> head = pngStart(header);
        return put(file_, head.data(), head.size());
    }

    // Palette rows go unfiltered; thumbnails by the row above; blank rows
    // after the first are all alike and gain nothing from trying filters.
    void chooseFilter(const uint8_t* row, const uint8_t* above, size_t n, size_t bpp, bool repeatedBlank,
                      std::vector<uint8_t>* best, std::vector<uint8_t>* trial) const {
        if (layout_.indexed() || repeatedBlank) return filterRow(kNone, row, above, n, bpp, best->data());
        if (layout_.thumbnail) return filterRow(above != nullptr ? kUp : kNone, row, above, n, bpp, best->data());
        filterRow(kNone, row, above, n, bpp, best->data());
        uint64_t bestSum = signedSum(best->data(), n);
        for (Filter f : {kSub, kUp, kAverage, kPaeth}) {
            filterRow(f, row, above, n, bpp, trial->data());
            const uint64_t sum = signedSum(trial->data(), n);
            if (sum < bestSum) {
                bestSum = sum;
                best->swap(*trial);
            }
        }
    }

    // Deflates bytes into IDAT chunks of up to kIdatBytes.
    bool deflateLine(const uint8_t* bytes, size_t count, int flush) {
        stream_.next_in = const_cast<Bytef*>(bytes);
        stream_.avail_in = static_cast<uInt>(count);
        for (;;) {
            if (idat_.size() < kIdatBytes) idat_.resize(kIdatBytes);
            stream_.next_out = idat_.data() + held_;
            stream_.avail_out = static_cast<uInt>(kIdatBytes - held_);
            const int status = deflate(&stream_, flush);
            if (status == Z_STREAM_ERROR) return fail("cannot compress the picture");
            held_ = kIdatBytes - stream_.avail_out;
            if (held_ == kIdatBytes || (flush == Z_FINISH && held_ > 0)) {
                if (!putIdat()) return false;
            }
            if (flush == Z_FINISH ? status == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out > 0) {
                return true;
            }
        }
    }

    bool putIdat() {
        std::vector<uint8_t> chunk;
        chunk.reserve(held_ + 12);
        appendPngChunk(chunk, "IDAT", idat_.data(), held_);
        held_ = 0;
        return put(file_, chunk.data(), chunk.size());
    }

    z_stream stream_{};
    bool started_ = false;
    std::vector<uint8_t> idat_;
    size_t held_ = 0;
};

}  // namespace

std::unique_ptr<PictureWriter> makePngWriter(const WriterOutput& out, const PictureLayout& layout) {
    return std::make_unique<PngWriter>(out, layout);
}

}  // namespace cdrpreview

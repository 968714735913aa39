// PNG with zlib alone, for builds without libpng (the Windows build): the
// chunks are written here and the rows deflated as a stream. As with
// libpng: rows top row first, so the rows are spooled until the last is in;
// palette pictures as palette PNGs of their depth without filters; RGB rows
// each with the filter whose bytes sum smallest as signed values (libpng's
// choice), at zlib's default level; thumbnails at level 1, every row
// filtered by the row above.
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "picture_writer.h"

namespace cdrpreview {
namespace {

constexpr uint32_t kPixelsPerMetre = 3780;  // 96 pixels an inch
constexpr int kThumbnailLevel = 1;
constexpr size_t kIdatBytes = size_t{1} << 16;

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

void appendBig32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

// A chunk: its length, type, data, and the CRC of type and data.
void appendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t n) {
    appendBig32(out, static_cast<uint32_t>(n));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (n > 0) out.insert(out.end(), data, data + n);
    appendBig32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(n + 4))));
}

uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// row filtered into line (its filter byte first); above is the row above,
// or null for the first row; bpp the bytes a pixel (1 for palette rows).
void filterRow(Filter filter, const uint8_t* row, const uint8_t* above, size_t n, size_t bpp, uint8_t* line) {
    line[0] = filter;
    uint8_t* out = line + 1;
    for (size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = above != nullptr ? above[i] : 0;
        const int c = above != nullptr && i >= bpp ? above[i - bpp] : 0;
        int predicted = 0;
        switch (filter) {
            case kSub: predicted = a; break;
            case kUp: predicted = b; break;
            case kAverage: predicted = (a + b) / 2; break;
            case kPaeth: predicted = paeth(a, b, c); break;
            default: break;
        }
        out[i] = static_cast<uint8_t>(row[i] - predicted);
    }
}

uint64_t signedSum(const uint8_t* line, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 1; i <= n; ++i) sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(line[i])));
    return sum;
}

class PngWriter : public PictureWriter {
public:
    PngWriter(const WriterOutput& out, const PictureLayout& layout)
        : file_(out.file), layout_(layout), spool_(layout.rowBytes(), out) {}

    ~PngWriter() override {
        if (started_) deflateEnd(&stream_);
    }

    bool writeRow(const uint8_t* row) override {
        if (spool_.count() >= layout_.height) return true;
        return spool_.add(row) || fail(spool_.error());
    }

    bool finish(const uint8_t* blank) override {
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
        appendChunk(tail, "IEND", nullptr, 0);
        return put(file_, tail.data(), tail.size()) && flush(file_);
    }

private:
    bool writeHead() {
        static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
        std::vector<uint8_t> head(kSignature, kSignature + 8);
        std::vector<uint8_t> fields;
        appendBig32(fields, static_cast<uint32_t>(layout_.width));
        appendBig32(fields, static_cast<uint32_t>(layout_.height));
        const uint8_t depth = static_cast<uint8_t>(layout_.indexed() ? layout_.bits : 8);
        const uint8_t colourType = layout_.indexed() ? 3 : 2;  // palette, or RGB
        fields.insert(fields.end(), {depth, colourType, 0, 0, 0});  // deflate, adaptive filters, not interlaced
        appendChunk(head, "IHDR", fields.data(), fields.size());
        if (layout_.indexed()) appendChunk(head, "PLTE", layout_.palette.data(), layout_.palette.size());
        fields.clear();
        appendBig32(fields, kPixelsPerMetre);
        appendBig32(fields, kPixelsPerMetre);
        fields.push_back(1);  // the unit is the metre
        appendChunk(head, "pHYs", fields.data(), fields.size());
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
        appendChunk(chunk, "IDAT", idat_.data(), held_);
        held_ = 0;
        return put(file_, chunk.data(), chunk.size());
    }

    std::FILE* file_;
    PictureLayout layout_;
    RowSpool spool_;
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

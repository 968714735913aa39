// PNG through libpng: rows top row first, so the rows are spooled (a band
// in memory, the rest in a scratch file) until the last is in. Palette
// pictures are written as palette PNGs of the same depth. Thumbnails small
// enough to hold whole are filtered in memory and deflated in one call by
// libdeflate where the build has it.
#include <png.h>
#ifdef CDRPREVIEW_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "picture_writer.h"
#include "png_chunks.h"

namespace cdrpreview {
namespace {

constexpr png_uint_32 kPixelsPerMetre = 3780;  // 96 pixels an inch

// Thumbnails: zlib level 1 and every row filtered by the row above. Against
// libpng's defaults (level 6, a filter chosen per row) they encode about 3.5
// times faster for files about 10% larger (bench/png_choices.cpp,
// docs/performance.md).
constexpr int kThumbnailLevel = 1;
constexpr int kThumbnailFilters = PNG_FILTER_UP;

#ifdef CDRPREVIEW_LIBDEFLATE
// A thumbnail whose filtered rows fit in this many bytes is deflated whole
// by libdeflate at its level 1: with the same "up" filter, about 1.9 times
// faster than zlib's level 1 through libpng and 7% smaller
// (bench/png_choices.cpp). Larger ones (an unusual --size) go through
// libpng, which takes them a row at a time.
constexpr size_t kWholeThumbnailBytes = size_t{8} << 20;
constexpr int kWholeThumbnailLevel = 1;

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor a thread, kept for the thread's next thumbnail: making
// one costs about as much as deflating a small thumbnail.
libdeflate_compressor* threadCompressor() {
    thread_local std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
        libdeflate_alloc_compressor(kWholeThumbnailLevel));
    return compressor.get();
}

#endif

void noteError(png_structp png, png_const_charp message) {
    auto* reason = static_cast<std::string*>(png_get_error_ptr(png));
    *reason = message;
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// The row filters libpng chooses among: none for palette pictures, all five
// for RGB, as libpng itself would; thumbnails' own.
int rowFilters(const PictureLayout& layout) {
    if (layout.indexed()) return PNG_FILTER_NONE;
    return layout.thumbnail ? kThumbnailFilters : PNG_ALL_FILTERS;
}

void setHeader(png_structp png, png_infop info, const PictureLayout& layout) {
    const int colourType = layout.indexed() ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
    const int depth = layout.indexed() ? layout.bits : 8;
    // libpng refuses more than a million rows or columns unless told; PNG
    // itself takes up to 2^31 - 1.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
                 depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, kPixelsPerMetre, kPixelsPerMetre, PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, rowFilters(layout));
    if (layout.thumbnail) png_set_compression_level(png, kThumbnailLevel);
}

// Writes the picture from rows. Kept free of objects with destructors, since
// an error returns here by longjmp; rows is only read between libpng's calls.
bool encode(std::FILE* file, const PictureLayout& layout, TopDownRows* rows, png_color* palette,
            std::string* reason) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, reason, noteError, ignoreWarning);
    if (png == nullptr) {
        *reason = "cannot start the PNG encoder";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        if (reason->empty()) *reason = "cannot start the PNG encoder";
        return false;
    }
    png_init_io(png, file);
    setHeader(png, info, layout);
    if (layout.indexed()) png_set_PLTE(png, info, palette, layout.paletteEntries());
    png_write_info(png, info);
    // Blank rows at the top (rows that never arrived) are all alike: after
    // the first, trying every filter on them gains nothing, so they go
    // unfiltered, and the rows that arrived get the filters again.
    const int64_t blank = rows->blankRows();
    for (int32_t y = 0; y < layout.height; ++y) {
        const png_bytep row = const_cast<png_bytep>(rows->next());
        if (row == nullptr) {
            png_destroy_write_struct(&png, &info);
            return false;  // the spool says why
        }
        if (y == 1 && blank > 1) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        if (y == blank && blank > 1) png_set_filter(png, PNG_FILTER_TYPE_BASE, rowFilters(layout));
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

class PngWriter : public SpoolingWriter {
public:
    using SpoolingWriter::SpoolingWriter;

private:
    bool encodeRows(const uint8_t* blank) override {
        TopDownRows rows(spool_, layout_.height, blank);
#ifdef CDRPREVIEW_LIBDEFLATE
        if (holdsWhole()) return writeWhole(&rows);
#endif
        std::vector<png_color> palette(static_cast<size_t>(layout_.paletteEntries()));
        for (size_t i = 0; i < palette.size(); ++i) {
            palette[i] = {layout_.palette[3 * i], layout_.palette[3 * i + 1], layout_.palette[3 * i + 2]};
        }
        std::string reason;
        if (!encode(file_, layout_, &rows, palette.data(), &reason)) {
            if (!spool_.error().empty()) return fail(spool_.error());
            return fail(std::ferror(file_) != 0 ? std::strerror(errno) : reason);
        }
        return flush(file_);
    }

#ifdef CDRPREVIEW_LIBDEFLATE
    bool holdsWhole() const {
        const uint64_t lines = static_cast<uint64_t>(layout_.rowBytes()) + 1;
        const uint64_t filtered = lines * static_cast<uint64_t>(layout_.height);
        return layout_.thumbnail && !layout_.indexed() && filtered <= kWholeThumbnailBytes &&
               threadCompressor() != nullptr;
    }

    // Every row with its filter byte in one block, filtered by the row
    // above (the first row as it is), deflated in one call.
    bool writeWhole(TopDownRows* rows) {
        const size_t rowBytes = layout_.rowBytes();
        const size_t lineBytes = rowBytes + 1;
        const size_t height = static_cast<size_t>(layout_.height);
        std::vector<uint8_t> lines(lineBytes * height);
        for (size_t y = 0; y < height; ++y) {
            const uint8_t* row = rows->next();
            if (row == nullptr) return fail(spool_.error());
            lines[y * lineBytes] = y == 0 ? 0 : 2;
            std::memcpy(&lines[y * lineBytes + 1], row, rowBytes);
        }
        // Last row first, so that the row above is still as it was.
        for (size_t y = height; y-- > 1;) {
            uint8_t* line = &lines[y * lineBytes + 1];
            const uint8_t* above = line - lineBytes;
            for (size_t i = 0; i < rowBytes; ++i) line[i] = static_cast<uint8_t>(line[i] - above[i]);
        }
        libdeflate_compressor* compressor = threadCompressor();
        std::vector<uint8_t> deflated(libdeflate_zlib_compress_bound(compressor, lines.size()));
        deflated.resize(libdeflate_zlib_compress(compressor, lines.data(), lines.size(), deflated.data(),
                                                 deflated.size()));
        if (deflated.empty()) return fail("cannot compress the thumbnail");

        PngHeader header;
        header.width = static_cast<uint32_t>(layout_.width);
        header.height = static_cast<uint32_t>(layout_.height);
        header.pixelsPerMetre = kPixelsPerMetre;
        std::vector<uint8_t> head = pngStart(header);
        std::vector<uint8_t> tail;
        pngDataAround(deflated.data(), deflated.size(), head, tail);
        return put(file_, head.data(), head.size()) && put(file_, deflated.data(), deflated.size()) &&
               put(file_, tail.data(), tail.size()) && flush(file_);
    }
#endif

};

}  // namespace

std::unique_ptr<PictureWriter> makePngWriter(const WriterOutput& out, const PictureLayout& layout) {
    return std::make_unique<PngWriter>(out, layout);
}

}  // namespace cdrpreview

/*
 * Holds what the writers share: output helpers, the choice of writer and the size check for BMP.
 * The helpers store the system's reason through fail and return false, so a caller can pass the
 * result straight on.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "picture_writer.h"

namespace cdrpreview {

bool PictureWriter::put(std::FILE* file, const void* bytes, size_t count) {
    // A count of 0 succeeds without touching bytes, which may be null for an empty palette.
    if (count == 0 || std::fwrite(bytes, 1, count, file) == count) return true;
    return fail(std::strerror(errno));
}

bool PictureWriter::flush(std::FILE* file) {
    if (std::fflush(file) == 0) return true;
    return fail(std::strerror(errno));
}

bool PictureWriter::flushAndExtend(std::FILE* file, uint64_t length) {
    // ftruncate works on the descriptor, so stdio's buffered bytes must reach it first.
    if (!flush(file)) return false;
    if (::ftruncate(::fileno(file), static_cast<off_t>(length)) == 0) return true;
    return fail(std::strerror(errno));
}

std::unique_ptr<PictureWriter> makeWriter(Format format, const WriterOutput& out, const PictureLayout& layout) {
    switch (format) {
        case Format::Bmp: return makeBmpWriter(out, layout);
        case Format::Ppm: return makePpmWriter(out, layout);
        default: return makePngWriter(out, layout);
    }
}

std::string formatRefusal(Format format, const PictureLayout& layout) {
    if (format != Format::Bmp) return "";  // PNG and PPM take any width and height the reader delivers
    // A BMP file states its size in 32 bits.
    const uint64_t stride = (layout.rowBytes() + 3) / 4 * 4;
    // At 40000 by 40000 RGB the stride is 120000 and the sum 4800000054, over the limit of
    // 4294967295.
    const uint64_t bytes = 14 + 40 + 4 * static_cast<uint64_t>(layout.paletteEntries()) +
                           stride * static_cast<uint64_t>(layout.height);
    if (bytes <= 0xFFFFFFFFu) return "";
    return "its picture is too large for a BMP file (" + std::to_string(bytes) + " bytes; use -f png or -f ppm)";
}

}  // namespace cdrpreview

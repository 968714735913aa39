/*
 * Turns failed stdio writes into false plus the system's reason kept in the writer, and picks the
 * writer for a format.
 */
#include <cerrno>
#include <cstring>

#include "picture_writer.h"

namespace cdrpreview {

bool PictureWriter::put(std::FILE* file, const void* bytes, size_t count) {
    if (count == 0 || std::fwrite(bytes, 1, count, file) == count) return true;
    return fail(std::strerror(errno));
}

bool PictureWriter::flush(std::FILE* file) {
    // Buffered bytes may meet a full disk only here, after put succeeded.
    if (std::fflush(file) == 0) return true;
    return fail(std::strerror(errno));
}

std::unique_ptr<PictureWriter> makeWriter(Format format, std::FILE* file, const PictureLayout& layout) {
    switch (format) {
        case Format::Bmp: return makeBmpWriter(file, layout);
        case Format::Ppm: return makePpmWriter(file, layout);
        // Every format but BMP and PPM ends up as PNG.
        default: return makePngWriter(file, layout);
    }
}

}  // namespace cdrpreview

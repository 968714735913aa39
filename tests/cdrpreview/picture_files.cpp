/*
 * Turns PNG, BMP and PPM files into the same 8-bit RGB layout, so pictures from different formats
 * compare byte for byte. readPicture picks a reader by signature, and the reader then opens the
 * file again by path. A reader that fails returns an empty Picture with only the error set, so
 * callers check that before using pixels. forEachPngRow instead streams through libpng's row
 * interface, keeping one row in memory.
 */
#include "picture_files.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "cdrhost/indices.h"
#include "tool_run.h"

namespace clitest {
namespace {

// Little-endian whatever the host: bytes 34 12 give 0x1234.
uint32_t u16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t u32(const uint8_t* p) { return u16(p) | u16(p + 2) << 16; }

Picture failed(const std::string& why) {
    Picture p;
    p.error = why;
    return p;
}

}  // namespace

Picture readPng(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return failed(image.message);
    Picture p;
    // Taken before the next line replaces the stored format with the wanted one, which also
    // decides PNG_IMAGE_SIZE.
    p.paletted = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    image.format = PNG_FORMAT_RGB;
    p.width = static_cast<int32_t>(image.width);
    p.height = static_cast<int32_t>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) return failed(image.message);
    // The stored bit depth, from the header chunk at byte 24.
    const Bytes bytes = readFile(path);
    // 8 signature bytes, 4 of length, 4 of type, then width and height at 4 each make 24.
    p.bits = bytes.size() > 24 ? bytes[24] : 0;
    return p;
}

namespace {

// libpng forbids an error handler to return, so this saves the message in header->error and jumps
// to the setjmp in forEachPngRow.
void pngError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

}  // namespace

bool forEachPngRow(const std::string& path, Picture* header,
                   const std::function<void(int32_t y, const uint8_t* rgb)>& row) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        header->error = "cannot open " + path;
        return false;
    }
    // Declared before setjmp so that an error jump does not bypass its destructor.
    std::vector<uint8_t> line;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &header->error, pngError, pngWarning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_init_io(png, file);
    png_read_info(png, info);
    // Read before the conversions below are applied, so bits and paletted describe the file as
    // stored.
    header->width = static_cast<int32_t>(png_get_image_width(png, info));
    header->height = static_cast<int32_t>(png_get_image_height(png, info));
    header->bits = png_get_bit_depth(png, info);
    header->paletted = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    line.resize(png_get_rowbytes(png, info));
    for (int32_t y = 0; y < header->height; ++y) {
        png_read_row(png, line.data(), nullptr);
        // The buffer is reused for the next row, so the callback must copy what it keeps.
        row(y, line.data());
    }
    // An error here still returns false, although every row has been delivered.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

Picture readBmp(const std::string& path) {
    const Bytes f = readFile(path);
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return failed("not a BMP");
    Picture p;
    const uint32_t pixelsAt = u32(&f[10]);
    p.width = static_cast<int32_t>(u32(&f[18]));
    const auto storedHeight = static_cast<int32_t>(u32(&f[22]));
    p.height = storedHeight < 0 ? -storedHeight : storedHeight;
    p.bits = static_cast<int32_t>(u16(&f[28]));
    p.paletted = p.bits <= 8;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, giving 103 / 32 * 4 = 12.
    const size_t stride = (static_cast<size_t>(p.width) * p.bits + 31) / 32 * 4;
    if (u32(&f[30]) != 0 || pixelsAt + stride * p.height > f.size()) return failed("BMP form or size");
    if (u32(&f[2]) != f.size()) return failed("BMP file size field is wrong");
    const uint8_t* palette = &f[14 + u32(&f[14])];
    p.rgb.resize(3 * static_cast<size_t>(p.width) * p.height);
    for (int32_t y = 0; y < p.height; ++y) {
        // A positive height means bottom row first: with 3 rows, y = 0 reads stored row 2.
        const int32_t storedRow = storedHeight > 0 ? p.height - 1 - y : y;
        const uint8_t* row = &f[pixelsAt + stride * storedRow];
        for (int32_t x = 0; x < p.width; ++x) {
            const uint8_t* bgr = p.paletted ? palette + 4 * cdrhost::indexAt(row, p.bits, x) : row + 3 * x;
            uint8_t* out = &p.rgb[3 * (static_cast<size_t>(y) * p.width + x)];
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
        }
    }
    return p;
}

Picture readPpm(const std::string& path) {
    const Bytes f = readFile(path);
    Picture p;
    int maxValue = 0;
    int headerBytes = 0;
    const std::string head(f.begin(), f.begin() + std::min<size_t>(f.size(), 64));
    // %n is not counted in the result, so 3 means success. For "P6\n2 1\n255\n" headerBytes is 10,
    // and pixels start at 11, after one whitespace byte.
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxValue, &headerBytes) != 3) {
        return failed("not a PPM");
    }
    const size_t size = 3 * static_cast<size_t>(p.width) * p.height;
    if (maxValue != 255 || headerBytes + 1 + size != f.size()) return failed("PPM form or size");
    p.rgb.assign(f.begin() + headerBytes + 1, f.end());
    p.bits = 24;
    return p;
}

Picture readPicture(const std::string& path) {
    const Bytes f = readFile(path);
    if (f.size() > 4 && f[0] == 0x89 && f[1] == 'P') return readPng(path);
    if (f.size() > 2 && f[0] == 'B' && f[1] == 'M') return readBmp(path);
    if (f.size() > 2 && f[0] == 'P' && f[1] == '6') return readPpm(path);
    return failed("not a picture: " + path);
}

// Does no bounds check: x and y must lie inside the picture.
uint32_t colourAt(const Picture& p, int32_t x, int32_t y) {
    const uint8_t* c = &p.rgb[3 * (static_cast<size_t>(y) * p.width + x)];
    return static_cast<uint32_t>(c[0]) << 16 | c[1] << 8 | c[2];
}

}  // namespace clitest

// The picture library's C++ API from the installed package: open a drawing,
// describe it, read it as RGB (the C API is the README example's, built
// apart as a C-only project).
#include <cstdio>
#include <vector>

#include "cdrpicture.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: show_preview DRAWING\n");
        return 2;
    }
    cdrpicture::Error error;
    auto drawing = cdrpicture::Drawing::openPath(argv[1], {}, &error);
    if (!drawing) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.message.c_str());
        return 1;
    }
    const cdrpicture::Description& p = drawing->description();
    const size_t stride = drawing->rowBytes(CDRP_FORM_RGB8);
    std::vector<unsigned char> rgb(stride * static_cast<size_t>(p.height));
    error = drawing->readPicture(CDRP_FORM_RGB8, rgb.data(), stride);
    if (error.status != CDRP_OK) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.message.c_str());
        return 1;
    }
    std::printf("%d x %d, %d bits per pixel, compression %s, first pixel %d,%d,%d\n", p.width, p.height,
                p.storedBits, cdrpicture::compressionId(p.compression), rgb[0], rgb[1], rgb[2]);
    return 0;
}

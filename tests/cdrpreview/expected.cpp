#include "expected.h"

#include "cdrpicture.h"

namespace clitest {

// The picture as the picture library delivers it, which its own tests hold
// to the module's rows and the shared references.
Picture expectedPicture(const cdrtest::Bytes& drawing, bool padMono) {
    const cdrp_options options{padMono ? 1 : 0, 0};
    cdrp_drawing* d = cdrp_open_memory(drawing.data(), drawing.size(), &options, nullptr);
    Picture p;
    if (d == nullptr) return p;
    const cdrp_description* description = cdrp_describe(d);
    const size_t stride = cdrp_row_bytes(d, CDRP_FORM_RGB8);
    if (stride > 0) {
        p.width = description->width;
        p.height = description->height;
        p.rgb.resize(stride * static_cast<size_t>(p.height));
        cdrp_read_picture(d, CDRP_FORM_RGB8, p.rgb.data(), stride, nullptr);
    }
    cdrp_close(d);
    return p;
}

cdrtest::Bytes formDrawing(cdrtest::Form form, int32_t width, int32_t height) {
    return cdrtest::cdrFile(cdrtest::patternPicture(form, width, height));
}

}  // namespace clitest

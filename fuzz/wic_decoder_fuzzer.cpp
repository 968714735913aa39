// Fuzz target for the WIC decoder's pixels apart from COM
// (windows/wic/picture_store.cpp, built natively): the input is a drawing,
// loaded into the store band by band as the decoder does. Its outcome must
// be the library's own (cdrp_verify), a store that failed must hold
// nothing, and one that loaded must hold exactly the picture's rows and
// give, for the whole picture and for rectangles chosen by the input, the
// library's pixels in every form: 8-bit indices, BGR and BGRA.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cdrpicture.h"
#include "picture_store.h"

#ifndef CDR_FUZZ_MAX_PIXELS
#define CDR_FUZZ_MAX_PIXELS 65536
#endif

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct Form {
    cdrwic::CopyForm store;
    int library;
};

// A rectangle inside the picture from four bytes of the input.
cdrwic::Rect rectFrom(const uint8_t* bytes, int32_t width, int32_t height) {
    const int32_t x = bytes[0] % width;
    const int32_t y = bytes[1] % height;
    const int32_t w = 1 + bytes[2] % (width - x);
    const int32_t h = 1 + bytes[3] % (height - y);
    return {x, y, w, h};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cdrp_options options{};
    options.max_pixels = CDR_FUZZ_MAX_PIXELS;
    cdrp_error error{};
    cdrp_drawing* drawing = cdrp_open_memory(data, size, &options, &error);
    if (drawing == nullptr) return 0;

    cdrwic::PictureStore store;
    store.describe(drawing);
    const cdrp_description* d = cdrp_describe(drawing);
    check(store.width() == d->width && store.height() == d->height);
    check(store.indexed() == (d->pixel_kind != CDRP_PIXELS_RGB));
    if (store.indexed()) {
        check(store.paletteSize() == d->palette_entries);
        for (int i = 0; i < store.paletteSize(); ++i) {
            const uint32_t c = store.palette()[i];
            check(c >> 24 == 255 && (c >> 16 & 255) == d->palette[3 * i] && (c >> 8 & 255) == d->palette[3 * i + 1] &&
                  (c & 255) == d->palette[3 * i + 2]);
        }
    }

    cdrp_error loaded{};
    const int status = store.load(drawing, &loaded);
    cdrp_error verified{};
    const int expected = cdrp_verify(drawing, &verified);
    check(status == expected || (status == CDRP_NO_MEMORY && expected == CDRP_OK));
    if (status != CDRP_OK) {
        check(!store.loaded() && store.bytesHeld() == 0);
        check(loaded.status == status);
        if (status == CDRP_ENDED_EARLY || status == CDRP_RUN_LENGTH_JUMP)
            check(loaded.rows_arrived == verified.rows_arrived);
        cdrp_close(drawing);
        return 0;
    }
    const size_t ownRow = cdrp_row_bytes(drawing, store.indexed() ? CDRP_FORM_PACKED : CDRP_FORM_BGR8);
    check(store.bytesHeld() == ownRow * static_cast<size_t>(store.height()));

    const int32_t width = store.width();
    const int32_t height = store.height();
    const Form forms[] = {{cdrwic::CopyForm::Indexed8, CDRP_FORM_INDEX8},
                          {cdrwic::CopyForm::Bgr24, CDRP_FORM_BGR8},
                          {cdrwic::CopyForm::Bgra32, CDRP_FORM_BGRA8}};
    for (const Form& form : forms) {
        if (!store.takes(form.store)) {
            check(form.store == cdrwic::CopyForm::Indexed8 && !store.indexed());
            continue;
        }
        const size_t pixel = cdrwic::PictureStore::bytesPerPixel(form.store);
        const size_t stride = pixel * static_cast<size_t>(width);
        std::vector<uint8_t> reference(stride * static_cast<size_t>(height));
        cdrp_error e{};
        check(cdrp_read_picture(drawing, form.library, reference.data(), stride, &e) == CDRP_OK);
        std::vector<uint8_t> whole(reference.size(), 0xcd);
        store.copy({0, 0, width, height}, form.store, whole.data(), stride);
        check(whole == reference);

        // Rectangles from the input's last bytes, each into a buffer of an
        // odd stride whose padding must stay untouched.
        for (size_t k = 0; k + 4 <= std::min<size_t>(size, 16); k += 4) {
            const cdrwic::Rect rect = rectFrom(data + size - 4 - k, width, height);
            check(store.holds(rect));
            const size_t rowBytes = pixel * static_cast<size_t>(rect.width);
            const size_t tileStride = rowBytes + 1;
            std::vector<uint8_t> tile(tileStride * static_cast<size_t>(rect.height), 0xcd);
            store.copy(rect, form.store, tile.data(), tileStride);
            for (int32_t row = 0; row < rect.height; ++row) {
                const uint8_t* got = tile.data() + static_cast<size_t>(row) * tileStride;
                const uint8_t* want =
                    reference.data() + static_cast<size_t>(rect.y + row) * stride + pixel * static_cast<size_t>(rect.x);
                check(std::memcmp(got, want, rowBytes) == 0 && got[rowBytes] == 0xcd);
            }
        }
    }
    // Rectangles the decoder refuses before copying.
    check(!store.holds({0, 0, width + 1, 1}) && !store.holds({-1, 0, 1, 1}) && !store.holds({0, 0, 0, 1}) &&
          !store.holds({0, height, 1, 1}));
    cdrp_close(drawing);
    return 0;
}

// The decoder's pixels, apart from COM so that it builds and is fuzzed on
// any system: a drawing's picture kept in its smallest delivered form
// (palette indices packed at 1, 4 or 8 bits as the library delivers them,
// or blue-green-red for colour pictures), read once in bands as they
// arrive, and rectangles of it handed out as 8-bit indices, 24-bit BGR or
// 32-bit BGRA. A picture whose rows stop early keeps nothing.
#ifndef CDRWIC_PICTURE_STORE_H
#define CDRWIC_PICTURE_STORE_H

#include <cstddef>
#include <cstdint>

#include "cdrpicture.h"

namespace cdrwic {

// The forms a rectangle is copied in: what WIC calls 8bppIndexed (palette
// pictures only), 24bppBGR and 32bppBGRA (alpha 255).
enum class CopyForm { Indexed8, Bgr24, Bgra32 };

struct Rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

class PictureStore {
public:
    PictureStore() = default;
    ~PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // Takes the size, the kind and the palette of an opened drawing. Reads
    // no row.
    void describe(const cdrp_drawing* drawing);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // A palette picture (1-, 4- or 8-bit indices): its own form is Indexed8.
    bool indexed() const { return paletteSize_ > 0; }
    // The palette as WIC's colours, 0xAARRGGBB with alpha 255; null for
    // colour pictures.
    const uint32_t* palette() const { return indexed() ? palette_ : nullptr; }
    int paletteSize() const { return paletteSize_; }
    bool takes(CopyForm form) const { return form != CopyForm::Indexed8 || indexed(); }
    static size_t bytesPerPixel(CopyForm form) { return form == CopyForm::Indexed8 ? 1 : form == CopyForm::Bgr24 ? 3 : 4; }

    // Reads every row once, band by band as they arrive, and gives the
    // outcome as a cdrp status: CDRP_OK with every row kept, else the
    // failure or early end (ENDED_EARLY, RUN_LENGTH_JUMP, READ_FAILED,
    // TOO_LARGE, NO_MEMORY ...) with nothing kept. error (may be null) gets
    // the reason.
    int load(cdrp_drawing* drawing, cdrp_error* error);
    bool loaded() const { return bandCount_ > 0; }
    // Bytes the kept rows take.
    size_t bytesHeld() const { return held_; }

    // Whether rect lies within the picture and is not empty.
    bool holds(const Rect& rect) const;
    // Copies rect (held, and loaded) in form, each row at a multiple of
    // stride from out.
    void copy(const Rect& rect, CopyForm form, uint8_t* out, size_t stride) const;

private:
    struct Band {
        int32_t top;
        int32_t rows;
        uint8_t* pixels;
    };
    const uint8_t* row(int32_t y) const;
    void release();

    int32_t width_ = 0;
    int32_t height_ = 0;
    int bits_ = 24;          // bits a pixel of a kept row: 1, 4, 8 or 24
    size_t rowBytes_ = 0;    // bytes of a kept row
    uint32_t palette_[256] = {};
    int paletteSize_ = 0;
    Band* bands_ = nullptr;  // bottom band first
    size_t bandCount_ = 0;
    size_t held_ = 0;
};

}  // namespace cdrwic

#endif

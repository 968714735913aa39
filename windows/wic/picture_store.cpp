/*
 * Keeps a picture's rows in memory as separately allocated bands and copies rectangles out of them
 * in the pixel form asked for. The calls go in order: describe takes the size, palette and depth
 * from the drawing, load pulls bands until the library reports an outcome, and copy looks up the
 * band of each row. Once load returns, nothing here reads the drawing again, so its owner may
 * close it. There is no locking in this code; Decoder holds its lock round load and copy.
 */
#include "picture_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace cdrwic {
namespace {

// Bands start small, so that a drawing cut after a few rows costs about
// those rows, and grow to a size where the calls cost nothing beside the
// rows.
constexpr size_t kFirstBandBytes = size_t{64} << 10;
constexpr size_t kLargestBandBytes = size_t{4} << 20;

void fail(cdrp_error* error, int status, const char* message) {
    if (!error) return;
    error->status = status;
    error->rows_arrived = 0;
    std::snprintf(error->message, sizeof error->message, "%s", message);
}

}  // namespace

PictureStore::~PictureStore() { release(); }

// Leaves an empty store that can be released or loaded again. The pixels go before the array,
// which holds the only pointers to them.
void PictureStore::release() {
    for (size_t i = 0; i < bandCount_; ++i) delete[] bands_[i].pixels;
    delete[] bands_;
    bands_ = nullptr;
    bandCount_ = 0;
    held_ = 0;
}

// Must run before load, which relies on the height and on indexed(). The palette is copied, so it
// outlives the drawing.
void PictureStore::describe(const cdrp_drawing* drawing) {
    const cdrp_description* d = cdrp_describe(drawing);
    width_ = d->width;
    height_ = d->height;
    paletteSize_ = 0;
    bits_ = 24;
    if (d->pixel_kind != CDRP_PIXELS_RGB && d->palette != nullptr && d->palette_entries > 0) {
        bits_ = d->delivered_bits;
        paletteSize_ = std::min(d->palette_entries, 256);
        for (int i = 0; i < paletteSize_; ++i) {
            const uint8_t* rgb = d->palette + 3 * i;
            // Three bytes R, G, B become one opaque WICColor: 12 34 56 in hex gives 0xff123456.
            palette_[i] = 0xff000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
        }
    }
}

// All or nothing: a failure at any point frees the bands already stored, so a partial picture is
// never left behind.
int PictureStore::load(cdrp_drawing* drawing, cdrp_error* error) {
    release();
    const int form = indexed() ? CDRP_FORM_PACKED : CDRP_FORM_BGR8;
    int status = cdrp_deliverable(drawing, error);
    if (status != CDRP_OK) return status;
    rowBytes_ = cdrp_row_bytes(drawing, form);
    if (rowBytes_ == 0) {
        fail(error, CDRP_BAD_ARGUMENT, "the picture does not come in its own form");
        return CDRP_BAD_ARGUMENT;
    }
    size_t capacity = 0;
    size_t target = kFirstBandBytes;
    int64_t given = 0;
    cdrp_error outcome{};
    for (;;) {
        const int64_t left = height_ - given;
        // As many whole rows as fit the target, but at least one, even when a single row is larger
        // than it. With rows of 3000 bytes the first band asks for 65536 / 3000 = 21 rows, the
        // second for 43.
        const int64_t rows = std::max<int64_t>(1, std::min<int64_t>(left, static_cast<int64_t>(target / rowBytes_)));
        uint8_t* pixels = nullptr;
        if (left > 0) {
            pixels = new (std::nothrow) uint8_t[static_cast<size_t>(rows) * rowBytes_];
            if (!pixels) {
                status = CDRP_NO_MEMORY;
                fail(&outcome, status, "there is no memory for the picture's rows");
                break;
            }
        }
        if (bandCount_ == capacity && left > 0) {
            const size_t more = capacity ? capacity * 2 : 16;
            Band* grown = new (std::nothrow) Band[more];
            if (!grown) {
                delete[] pixels;
                status = CDRP_NO_MEMORY;
                fail(&outcome, status, "there is no memory for the picture's rows");
                break;
            }
            // Only the Band records move; the pixel blocks stay where they are and now belong to
            // the new array.
            if (bands_) std::memcpy(grown, bands_, bandCount_ * sizeof(Band));
            delete[] bands_;
            bands_ = grown;
            capacity = more;
        }
        // Once every row is given, the last call gives the outcome alone;
        // it writes nothing, and any room of a row's size does.
        uint8_t* room = pixels ? pixels : bands_[bandCount_ - 1].pixels;
        cdrp_band band{};
        const int placed =
            cdrp_next_band(drawing, form, room, rowBytes_, static_cast<int32_t>(rows), &band, &outcome);
        // Both the normal end and a failure leave the loop here, and outcome.status tells them
        // apart. The block just allocated is not yet in bands_, so release() would miss it.
        if (placed != 1) {
            delete[] pixels;
            status = outcome.status;
            break;
        }
        bands_[bandCount_++] = {band.top, band.rows, pixels};
        held_ += static_cast<size_t>(band.rows) * rowBytes_;
        given += band.rows;
        target = std::min(target * 2, kLargestBandBytes);
    }
    if (status != CDRP_OK) release();
    if (error) *error = outcome;
    return status;
}

// Subtracting the width from the picture's avoids the overflow that x + width could meet with a
// huge request. In a picture 100 wide, a rectangle 40 wide may start at 60 at most.
bool PictureStore::holds(const Rect& r) const {
    return r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x <= width_ - r.width &&
           r.y <= height_ - r.height;
}

// Bands come bottom band first: their tops fall as the index rises.
const uint8_t* PictureStore::row(int32_t y) const {
    // Finds the first band whose top is not below y. With tops 200, 100, 0 and y = 150, the middle
    // top 100 sets high to 1; band 0 starts at 200, past y, so band 1 is taken, at its row 50.
    size_t low = 0;
    size_t high = bandCount_;
    while (high - low > 1) {
        const size_t middle = (low + high) / 2;
        if (bands_[middle].top > y)
            low = middle;
        else
            high = middle;
    }
    const size_t found = bands_[low].top <= y ? low : high;
    const Band& band = bands_[found];
    return band.pixels + static_cast<size_t>(y - band.top) * rowBytes_;
}

namespace {

// Packed pixels run from the high bits down: at 4 bits x = 3 is the low half of byte 1, at 1 bit x
// = 10 is bit 5 of byte 1.
template <int Bits>
unsigned indexAt(const uint8_t* row, size_t x) {
    if constexpr (Bits == 8)
        return row[x];
    else if constexpr (Bits == 4)
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
    else
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

// One row of indices from x on, width pixels, in form; indices past the
// palette (none from the library) give black.
template <int Bits>
void indexRow(const uint8_t* from, size_t x, size_t width, CopyForm form, const uint32_t* palette, int entries,
              uint8_t* to) {
    const auto colour = [&](size_t i) {
        const unsigned index = indexAt<Bits>(from, x + i);
        return index < static_cast<unsigned>(entries) ? palette[index] : 0xff000000u;
    };
    switch (form) {
        case CopyForm::Indexed8:
            if constexpr (Bits == 8) {
                std::memcpy(to, from + x, width);
            } else {
                // Each packed index is widened to a byte of its own, since x may fall in the
                // middle of a source byte.
                for (size_t i = 0; i < width; ++i) to[i] = static_cast<uint8_t>(indexAt<Bits>(from, x + i));
            }
            break;
        case CopyForm::Bgr24:
            for (size_t i = 0; i < width; ++i, to += 3) {
                const uint32_t c = colour(i);
                to[0] = static_cast<uint8_t>(c);
                to[1] = static_cast<uint8_t>(c >> 8);
                to[2] = static_cast<uint8_t>(c >> 16);
            }
            break;
        case CopyForm::Bgra32:
            for (size_t i = 0; i < width; ++i, to += 4) {
                const uint32_t c = colour(i);
                to[0] = static_cast<uint8_t>(c);
                to[1] = static_cast<uint8_t>(c >> 8);
                to[2] = static_cast<uint8_t>(c >> 16);
                to[3] = 255;
            }
            break;
    }
}

}  // namespace

// The rectangle must have passed holds() and load must have succeeded, as nothing is checked here.
// Rows go out top down whatever the band order, and bytes between a row's end and the stride are
// left untouched.
void PictureStore::copy(const Rect& rect, CopyForm form, uint8_t* out, size_t stride) const {
    const size_t x = static_cast<size_t>(rect.x);
    const size_t width = static_cast<size_t>(rect.width);
    for (int32_t k = 0; k < rect.height; ++k) {
        const uint8_t* from = row(rect.y + k);
        uint8_t* to = out + static_cast<size_t>(k) * stride;
        if (indexed()) {
            if (bits_ == 8)
                indexRow<8>(from, x, width, form, palette_, paletteSize_, to);
            else if (bits_ == 4)
                indexRow<4>(from, x, width, form, palette_, paletteSize_, to);
            else
                indexRow<1>(from, x, width, form, palette_, paletteSize_, to);
            continue;
        }
        from += 3 * x;
        // Any form but Bgr24 is written below as four bytes a pixel, so Indexed8 must be refused
        // before this for a picture without a palette.
        if (form == CopyForm::Bgr24) {
            std::memcpy(to, from, 3 * width);
            continue;
        }
        for (size_t i = 0; i < width; ++i, from += 3, to += 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
    }
}

}  // namespace cdrwic

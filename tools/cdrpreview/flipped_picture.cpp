/*
 * Stores rows from the bottom up: with a height of 3 they land at 2, 1, 0, and further rows are
 * dropped.
 */
#include <cstring>

#include "picture_writer.h"

namespace cdrpreview {

FlippedPicture::FlippedPicture(const PictureLayout& layout)
    : rowBytes_(layout.rowBytes()),
      height_(layout.height),
      bytes_(rowBytes_ * static_cast<size_t>(layout.height)) {}

void FlippedPicture::put(const uint8_t* row) {
    if (placed_ >= height_) return;
    // Counted first, so that the first row lands at height_ - 1, inside the buffer.
    placed_ += 1;
    std::memcpy(bytes_.data() + static_cast<size_t>(height_ - placed_) * rowBytes_, row, rowBytes_);
}

}  // namespace cdrpreview

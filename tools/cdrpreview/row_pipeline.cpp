#include "row_pipeline.h"

#include <cstring>

namespace cdrpreview {

PictureLayout outputLayout(const PreviewDescription& preview, Format format, int32_t maxSide) {
    PictureLayout layout;
    const Size size = maxSide > 0 ? fitWithin({preview.width, preview.height}, maxSide)
                                  : Size{preview.width, preview.height};
    layout.width = size.width;
    layout.height = size.height;
    const bool scaled = size.width != preview.width || size.height != preview.height;
    const bool indexed = preview.pixelKind != kRgb;
    if (indexed && !scaled && format != Format::Ppm) {
        layout.bits = preview.deliveredBits;
        layout.palette = preview.palette;
    }
    return layout;
}

namespace {

// Index x of a row packed at bits per pixel, the leftmost in the high bits.
uint32_t indexAt(const uint8_t* row, int32_t bits, int32_t x) {
    switch (bits) {
        case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4: return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
        default: return row[x];
    }
}

}  // namespace

void indicesToRgb(const uint8_t* row, int32_t bits, int32_t width, const std::vector<uint8_t>& palette,
                  uint8_t* rgb) {
    for (int32_t x = 0; x < width; ++x) {
        const size_t entry = 3 * static_cast<size_t>(indexAt(row, bits, x));
        uint8_t* out = rgb + 3 * static_cast<size_t>(x);
        if (entry + 3 <= palette.size()) {
            std::memcpy(out, palette.data() + entry, 3);
        } else {
            std::memset(out, 0, 3);
        }
    }
}

RowPipeline::RowPipeline(const PreviewDescription& preview, const PictureLayout& layout, PictureWriter& writer)
    : preview_(preview), layout_(layout), writer_(writer) {
    if (layout.width != preview.width || layout.height != preview.height) {
        scaler_.emplace(Size{preview.width, preview.height}, Size{layout.width, layout.height});
    }
    rgb_.resize(3 * static_cast<size_t>(preview.width));
}

bool RowPipeline::toWriter(const uint8_t* row) {
    if (!scaler_) return writer_.writeRow(row);
    return scaler_->push(row, [this](const uint8_t* scaled) { return writer_.writeRow(scaled); });
}

bool RowPipeline::push(const uint8_t* delivered) {
    if (pushed_ >= preview_.height) return true;
    pushed_ += 1;
    const bool expand = !layout_.indexed() && preview_.pixelKind != kRgb;
    if (!expand) return toWriter(delivered);
    indicesToRgb(delivered, preview_.deliveredBits, preview_.width, preview_.palette, rgb_.data());
    return toWriter(rgb_.data());
}

bool RowPipeline::finish() {
    // A blank row is delivered zero bytes: palette entry 0, or black.
    const std::vector<uint8_t> blank(static_cast<size_t>(preview_.rowBytes), 0);
    while (pushed_ < preview_.height) {
        if (!push(blank.data())) return false;
    }
    return writer_.finish();
}

}  // namespace cdrpreview

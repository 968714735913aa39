/*
 * Carries delivered rows to a picture writer, expanding palette indices to RGB or scaling on the
 * way as the layout asks. outputLayout picks the output's size and form, the constructor sets up a
 * scaler only when the sizes differ, push takes rows one by one, and finish supplies a blank row
 * for those that never came.
 */
#include "row_pipeline.h"

#include <cstring>

namespace cdrpreview {

PictureLayout outputLayout(const PreviewDescription& preview, Format format, int32_t maxSide) {
    PictureLayout layout;
    const cdrpicture::Size size = maxSide > 0 ? cdrpicture::fitWithin({preview.width, preview.height}, maxSide)
                                              : cdrpicture::Size{preview.width, preview.height};
    layout.width = size.width;
    layout.height = size.height;
    const bool scaled = size.width != preview.width || size.height != preview.height;
    // Set by the request, not the result: a preview whose size comes back unchanged is still a
    // thumbnail, and can keep its palette.
    layout.thumbnail = maxSide > 0;
    const bool indexed = preview.indexed();
    if (indexed && !scaled && format != Format::Ppm) {
        layout.bits = preview.deliveredBits;
        layout.palette = preview.palette;
    }
    return layout;
}

RowPipeline::RowPipeline(const Drawing& drawing, const PictureLayout& layout, PictureWriter& writer)
    : drawing_(drawing), preview_(drawing.description()), layout_(layout), writer_(writer) {
    if (layout.width != preview_.width || layout.height != preview_.height) {
        scaler_.emplace(cdrpicture::Size{preview_.width, preview_.height}, cdrpicture::Size{layout.width, layout.height});
        // 8-bit indices are averaged through the palette, never expanded.
        indicesToScaler_ = preview_.indexed() && preview_.deliveredBits == 8;
        // The palette holds three bytes an entry, so 768 bytes make 256 entries.
        if (indicesToScaler_) scaler_->setPalette(preview_.palette.data(), static_cast<int32_t>(preview_.palette.size() / 3));
    }
    rgb_.resize(3 * static_cast<size_t>(preview_.width));
}

bool RowPipeline::toWriter(const uint8_t* row) {
    if (!scaler_) {
        written_ += 1;
        return writer_.writeRow(row);
    }
    return scaler_->push(row, [this](const uint8_t* scaled) { return writeScaled(scaled); });
}

bool RowPipeline::writeScaled(const uint8_t* scaled) {
    written_ += 1;
    // finish hands this copy to the writer as the blank row, so it must hold the latest row.
    lastWritten_.assign(scaled, scaled + layout_.rowBytes());
    return writer_.writeRow(scaled);
}

bool RowPipeline::push(const uint8_t* delivered) {
    // Rows past the height are dropped and count as success.
    if (pushed_ >= preview_.height) return true;
    pushed_ += 1;
    if (indicesToScaler_) {
        return scaler_->pushIndices(delivered, [this](const uint8_t* scaled) { return writeScaled(scaled); });
    }
    // True for indices going to PPM, and for scaled indices that are not 8-bit, since scaling
    // leaves the layout without a palette.
    const bool expand = !layout_.indexed() && preview_.indexed();
    if (!expand) return toWriter(delivered);
    drawing_.convertRow(delivered, CDRP_FORM_RGB8, rgb_.data());
    return toWriter(rgb_.data());
}

bool RowPipeline::finish() {
    // A blank row is delivered zero bytes: palette entry 0, or black.
    const std::vector<uint8_t> blank(static_cast<size_t>(preview_.rowBytes), 0);
    if (!scaler_) {
        if (layout_.indexed() || !preview_.indexed()) return writer_.finish(blank.data());
        drawing_.convertRow(blank.data(), CDRP_FORM_RGB8, rgb_.data());
        return writer_.finish(rgb_.data());
    }
    // The output row being filled holds delivered rows; the one after it is
    // blank throughout, as is every later one: it is the blank row.
    const int32_t lastMixed = written_;
    // With 5 rows written, blanks go in until 7 are: row 5, counting from 0, may mix in delivered
    // rows, and row 6 is the blank one kept in lastWritten_.
    while (pushed_ < preview_.height && written_ <= lastMixed + 1) {
        if (!push(blank.data())) return false;
    }
    return writer_.finish(lastWritten_.data());
}

}  // namespace cdrpreview

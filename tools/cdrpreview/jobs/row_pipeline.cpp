#include "row_pipeline.h"

#include <algorithm>

namespace cdrpreview {

PictureLayout outputLayout(const PreviewDescription& preview, Format format, int32_t maxSide) {
    PictureLayout layout;
    const cdrpicture::Size size = maxSide > 0 ? cdrpicture::fitWithin({preview.width, preview.height}, maxSide)
                                              : cdrpicture::Size{preview.width, preview.height};
    layout.width = size.width;
    layout.height = size.height;
    const bool scaled = size.width != preview.width || size.height != preview.height;
    layout.thumbnail = maxSide > 0;
    const bool indexed = preview.indexed();
    if (indexed && !scaled && format != Format::Ppm) {
        layout.bits = preview.deliveredBits;
        layout.palette = preview.palette;
    }
    return layout;
}

RowPipeline::RowPipeline(Drawing& drawing, const PictureLayout& layout)
    : drawing_(drawing), preview_(drawing.description()), layout_(layout) {
    const bool scaled = layout.width != preview_.width || layout.height != preview_.height;
    if (scaled) scaled_.emplace(drawing, cdrpicture::Size{layout.width, layout.height});
    expand_ = !scaled && preview_.indexed() && !layout.indexed();
    delivered_.resize(static_cast<size_t>(preview_.rowBytes));
    row_.resize(std::max(layout.rowBytes(), delivered_.size()));
}

// The next row for the writer into row_; false once the rows have
// stopped, with outcome_ set.
bool RowPipeline::pull() {
    if (stopped_) return false;
    if (scaled_) {
        if (scaled_->next(row_.data())) return true;
        outcome_ = scaled_->outcome();
    } else {
        uint8_t* into = expand_ ? delivered_.data() : row_.data();
        if (drawing_.nextRow(into)) {
            if (expand_) drawing_.convertRow(into, CDRP_FORM_RGB8, row_.data());
            return true;
        }
        outcome_ = drawing_.rowsOutcome();
    }
    stopped_ = true;
    return false;
}

bool RowPipeline::start() {
    if (scaled_ && scaled_->status().failed()) {
        outcome_ = scaled_->status();
        stopped_ = true;
        return false;
    }
    pending_ = pull();
    if (scaled_) {
        // Scaled rows always come; the first tells whether any arrived.
        const cdrpicture::Error why = scaled_->outcome();
        if (why.status == CDRP_OK || why.rowsArrived > 0) return true;
        outcome_ = why;
        return false;
    }
    // None arrived: a picture only when a run-length end code came first.
    return pending_ || outcome_.status == CDRP_OK;
}

RowPipeline::Ending RowPipeline::finishInto(PictureWriter& writer, bool abandonOnEarlyEnd) {
    for (bool more = pending_; more;) {
        if (!writer.writeRow(row_.data())) return Ending::WriterFailed;
        written_ += 1;
        // Once the scaler has settled the rest, every later row is blank.
        const bool settled = scaled_ && scaled_->restAlike();
        more = written_ < layout_.height && !settled && pull();
    }
    if (!stopped_) {
        outcome_ = scaled_ ? scaled_->outcome() : drawing_.rowsOutcome();
        stopped_ = true;
    }
    if (abandonOnEarlyEnd && outcome_.status != CDRP_OK) return Ending::Abandoned;
    if (written_ >= layout_.height) return writer.finish(row_.data()) ? Ending::Whole : Ending::WriterFailed;
    // The blank row: the scaler's, or a delivered row of zero bytes
    // (palette entry 0, or black).
    if (!scaled_ || !scaled_->next(row_.data())) {
        std::fill(delivered_.begin(), delivered_.end(), 0);
        if (expand_) {
            drawing_.convertRow(delivered_.data(), CDRP_FORM_RGB8, row_.data());
        } else {
            std::fill(row_.begin(), row_.end(), 0);
        }
    }
    return writer.finish(row_.data()) ? Ending::BlankRest : Ending::WriterFailed;
}

}  // namespace cdrpreview

#include <cstring>

#include "cdrpicture_scaler.hpp"
#include "delivery.h"

namespace cdrpicture {

ScaledRows::ScaledRows(Drawing& drawing, Size output) : drawing_(drawing), output_(output) {
    const Description& d = drawing.description();
    status_ = drawing.deliverable();
    const bool fits = output.width > 0 && output.height > 0 && output.width <= d.width && output.height <= d.height;
    if (!status_.failed() && !fits) {
        status_ = failure(CDRP_BAD_ARGUMENT, "a scaled size must be positive and no larger than the picture");
    }
    if (!status_.failed()) status_ = startRows(drawing);
    outcome_ = status_;
    if (status_.failed()) return;
    scaler_.emplace(Size{d.width, d.height}, output);
    indices_ = d.indexed() && d.deliveredBits == 8;
    if (indices_) scaler_->setPalette(d.palette.data(), d.paletteEntries);
    row_.assign(static_cast<size_t>(d.rowBytes), 0);
    rgb_.assign(3 * static_cast<size_t>(d.width), 0);
    pending_.assign(3 * static_cast<size_t>(output.width), 0);
}

// What the scaler emits is kept until next gives it.
AreaScaler::Emit ScaledRows::keeper() {
    return [this](const uint8_t* scaled) {
        std::memcpy(pending_.data(), scaled, pending_.size());
        havePending_ = true;
        return true;
    };
}

// Pushes the drawing's rows until the scaler completes an output row, or
// settles the rest once they stop.
void ScaledRows::pull() {
    const AreaScaler::Emit keep = keeper();
    while (!havePending_) {
        if (!drawing_.nextRow(row_.data())) {
            settle();
            return;
        }
        if (indices_) {
            scaler_->pushIndices(row_.data(), keep);
        } else {
            drawing_.convertRow(row_.data(), CDRP_FORM_RGB8, rgb_.data());
            scaler_->push(rgb_.data(), keep);
        }
    }
}

// Every row after the last that arrived is the blank row: the output row
// they begin in is completed in one step, and each later one is the blank
// row's colour throughout.
void ScaledRows::settle() {
    settled_ = true;
    outcome_ = drawing_.rowsOutcome();
    std::fill(row_.begin(), row_.end(), 0);
    drawing_.convertRow(row_.data(), CDRP_FORM_RGB8, rgb_.data());
    const AreaScaler::Emit keep = keeper();
    if (indices_) {
        scaler_->finishWithIndices(row_.data(), keep);
    } else {
        scaler_->finishWith(rgb_.data(), keep);
    }
    blank_.resize(pending_.size());
    for (size_t x = 0; x < blank_.size(); x += 3) std::memcpy(&blank_[x], rgb_.data(), 3);
}

bool ScaledRows::next(uint8_t* rgbRow) {
    if (status_.failed() || given_ >= output_.height) return false;
    if (!havePending_ && !settled_) pull();
    if (havePending_) {
        std::memcpy(rgbRow, pending_.data(), pending_.size());
        havePending_ = false;
    } else {
        std::memcpy(rgbRow, blank_.data(), blank_.size());
    }
    given_ += 1;
    if (given_ == output_.height && !settled_) outcome_ = drawing_.rowsOutcome();
    return true;
}

bool ScaledRows::restAlike() const { return settled_ && !havePending_; }

Error ScaledRows::outcome() const { return outcome_; }

}  // namespace cdrpicture

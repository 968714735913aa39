#include "cdrpicture_scaler.hpp"

#include <algorithm>
#include <cmath>

// Coordinates are scaled so both grids have whole-number edges: along an axis
// of in input and out output pixels, input pixel i spans [i * out, (i+1) * out)
// and output pixel o spans [o * in, (o+1) * in). Overlaps are then whole
// numbers, and an output pixel's weights add up to in (in each direction).

namespace cdrpicture {

Size fitWithin(Size input, int32_t maxSide) {
    const int32_t longer = std::max(input.width, input.height);
    if (longer <= maxSide) return input;
    const double scale = static_cast<double>(maxSide) / longer;
    auto side = [&](int32_t n) {
        return std::clamp<int32_t>(static_cast<int32_t>(std::lround(n * scale)), 1, maxSide);
    };
    return {side(input.width), side(input.height)};
}

AreaScaler::AreaScaler(Size input, Size output)
    : in_(input),
      out_(output),
      columns_(static_cast<size_t>(input.width)),
      spread_(3 * static_cast<size_t>(output.width)),
      current_(spread_.size()),
      next_(spread_.size()),
      rowOut_(spread_.size()) {
    for (int32_t i = 0; i < in_.width; ++i) {
        const int64_t start = int64_t{i} * out_.width;
        const int64_t end = start + out_.width;
        const int32_t first = static_cast<int32_t>(start / in_.width);
        const int64_t firstEnd = int64_t{first + 1} * in_.width;
        const int64_t inFirst = std::min(end, firstEnd) - start;
        columns_[static_cast<size_t>(i)] = {first, inFirst, (end - start) - inFirst};
    }
}

void AreaScaler::addToRow(std::vector<uint64_t>& sums, int64_t weight) {
    const auto w = static_cast<uint64_t>(weight);
    for (size_t k = 0; k < sums.size(); ++k) sums[k] += spread_[k] * w;
}

bool AreaScaler::emitRow(std::vector<uint64_t>& sums, const Emit& emit) {
    const uint64_t area = static_cast<uint64_t>(in_.width) * static_cast<uint64_t>(in_.height);
    for (size_t k = 0; k < sums.size(); ++k) {
        rowOut_[k] = static_cast<uint8_t>((sums[k] + area / 2) / area);
        sums[k] = 0;
    }
    outputRow_ += 1;
    return emit(rowOut_.data());
}

bool AreaScaler::push(const uint8_t* rgbRow, const Emit& emit) {
    if (inputRow_ >= in_.height) return true;
    std::fill(spread_.begin(), spread_.end(), 0);
    for (int32_t i = 0; i < in_.width; ++i) {
        const ColumnShare& share = columns_[static_cast<size_t>(i)];
        const uint8_t* pixel = rgbRow + 3 * static_cast<size_t>(i);
        const size_t at = 3 * static_cast<size_t>(share.first);
        for (int c = 0; c < 3; ++c) {
            spread_[at + c] += pixel[c] * static_cast<uint64_t>(share.weightFirst);
            if (share.weightSecond > 0) spread_[at + 3 + c] += pixel[c] * static_cast<uint64_t>(share.weightSecond);
        }
    }

    // This input row spans [start, end) down the picture; the output row
    // being filled ends at rowEnd.
    const int64_t start = int64_t{inputRow_} * out_.height;
    const int64_t end = start + out_.height;
    const int64_t rowEnd = int64_t{outputRow_ + 1} * in_.height;
    inputRow_ += 1;
    if (end < rowEnd) {
        addToRow(current_, end - start);
        return true;
    }
    addToRow(current_, rowEnd - start);
    if (end > rowEnd) addToRow(next_, end - rowEnd);
    const bool emitted = emitRow(current_, emit);
    std::swap(current_, next_);
    return emitted;
}

}  // namespace cdrpicture


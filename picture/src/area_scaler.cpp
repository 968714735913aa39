#include "cdrpicture_scaler.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

// Coordinates are scaled so both grids have whole-number edges: along an axis
// of in input and out output pixels, input pixel i spans [i * out, (i+1) * out)
// and output pixel o spans [o * in, (o+1) * in). Overlaps are then whole
// numbers, and an output pixel's weights add up to in (in each direction), so
// its sum of weighted samples is at most 255 * in.width * in.height and its
// value that sum divided by in.width * in.height, rounded to nearest.

namespace cdrpicture {
namespace {

// 32-bit sums for areas up to this: a sum (at most 255 times the area) with
// half the area added for rounding stays below 2^31.
constexpr int64_t kNarrowAreaLimit = int64_t{1} << 23;
// Packed palette colours: three 21-bit channels in 64 bits, so a column of
// weighted samples (at most 255 * in.height) stays in its channel.
constexpr int kChannelBits = 21;
constexpr uint64_t kChannelMask = (uint64_t{1} << kChannelBits) - 1;
constexpr int32_t kPackedHeightLimit = static_cast<int32_t>(kChannelMask / 255);

// Adds each sample of a row times weight to its sum. In the 32-bit form the
// product of a byte and a 16-bit weight is one the compiler keeps in vector
// lanes.
void addWeighted(uint32_t* sums, const uint8_t* row, size_t n, int64_t weight) {
    const auto w = static_cast<uint16_t>(weight);
    for (size_t k = 0; k < n; ++k) sums[k] += static_cast<uint32_t>(static_cast<uint16_t>(row[k]) * uint32_t{w});
}

void addWeighted(uint64_t* sums, const uint8_t* row, size_t n, int64_t weight) {
    const auto w = static_cast<uint64_t>(weight);
    for (size_t k = 0; k < n; ++k) sums[k] += row[k] * w;
}

template <typename Sum>
void addPlain(Sum* sums, const uint8_t* row, size_t n) {
    for (size_t k = 0; k < n; ++k) sums[k] += row[k];
}

// Adds the rows lying wholly inside an output row, counted once each, to
// the output row's sums, with their common weight.
template <typename Sum>
void addInner(Sum* sums, Sum* inner, size_t n, int64_t weight) {
    const auto w = static_cast<Sum>(weight);
    for (size_t k = 0; k < n; ++k) {
        sums[k] += inner[k] * w;
        inner[k] = 0;
    }
}

uint64_t packed(const uint8_t* rgb) {
    return rgb[0] | uint64_t{rgb[1]} << kChannelBits | uint64_t{rgb[2]} << (2 * kChannelBits);
}

}  // namespace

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
    : in_(input), out_(output), columns_(static_cast<size_t>(output.width)), rowOut_(3 * static_cast<size_t>(output.width)) {
    for (int32_t o = 0; o < out_.width; ++o) {
        const int64_t start = int64_t{o} * in_.width;
        const int64_t end = start + in_.width;
        const auto first = static_cast<int32_t>(start / out_.width);
        const auto last = static_cast<int32_t>((end - 1) / out_.width);
        OutputColumn& c = columns_[static_cast<size_t>(o)];
        c.first = first;
        c.count = last - first + 1;
        c.weightFirst = static_cast<uint32_t>(std::min(end, int64_t{first + 1} * out_.width) - start);
        c.weightLast = static_cast<uint32_t>(end - int64_t{last} * out_.width);
    }
    const int64_t area = int64_t{in_.width} * in_.height;
    narrow_ = area <= kNarrowAreaLimit && out_.height <= UINT16_MAX;
    if (narrow_) {
        // For dividends below 2^31 and l the bits of area - 1 (area at most
        // 2^l): the factor ceil(2^(31 + l) / area), below 2^32, and the
        // shift 31 + l give floor(n / area) exactly.
        int bits = 0;
        while ((int64_t{1} << bits) < area) ++bits;
        divisionShift_ = 31 + bits;
        const uint64_t power = uint64_t{1} << divisionShift_;
        divisionFactor_ = static_cast<uint32_t>((power + static_cast<uint64_t>(area) - 1) / static_cast<uint64_t>(area));
    }
    // One sum of padding behind each row of sums, for four-lane loads and stores.
    const size_t samples = 3 * static_cast<size_t>(in_.width);
    auto size = [&](auto& sums) {
        sums.current.assign(samples + 1, 0);
        sums.next.assign(samples + 1, 0);
        sums.output.assign(rowOut_.size() + 1, 0);
        sums.running.assign(samples + 4, 0);
        sums.inner.assign(samples + 1, 0);
    };
    if (narrow_) {
        size(narrowSums_);
    } else {
        size(wideSums_);
    }
}

// The weights of the next input row in the output row being filled and in
// the one after it; true when the row completes the output row.
bool AreaScaler::spreadRow(int64_t* weightCurrent, int64_t* weightNext) {
    const int64_t start = int64_t{inputRow_} * out_.height;
    const int64_t end = start + out_.height;
    const int64_t rowEnd = int64_t{outputRow_ + 1} * in_.height;
    inputRow_ += 1;
    if (end < rowEnd) {
        *weightCurrent = out_.height;
        *weightNext = 0;
        return false;
    }
    *weightCurrent = rowEnd - start;
    *weightNext = end - rowEnd;
    return true;
}

namespace {

// Four sums in one vector: red, green, blue and one ignored. Passed by
// reference only: the 64-bit form is wider than the baseline's registers.
template <typename Sum>
struct Lanes {
    typedef Sum Type __attribute__((vector_size(4 * sizeof(Sum))));
};

template <typename Sum, typename V = typename Lanes<Sum>::Type>
inline const V& lanesAt(const Sum* at, V& v) {
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <typename Sum, typename V = typename Lanes<Sum>::Type>
inline void storeLanes(Sum* at, const V& v) {
    std::memcpy(at, &v, sizeof v);
}

}  // namespace

// Through running totals of the column sums: an output pixel covering
// columns first to last is the output width times their total, with the two
// ends' weights put right. The arithmetic wraps around in Sum, but the result
// fits, so it comes out exact. A pixel's three sums go as four lanes, so each
// store writes one sum past them, which the next store or the padding takes.
template <typename Sum>
void AreaScaler::sumColumns(Sums<Sum>& sums) {
    using V = typename Lanes<Sum>::Type;
    const Sum* col = sums.current.data();
    Sum* total = sums.running.data();
    const size_t columns = static_cast<size_t>(in_.width);
    V running = {0, 0, 0, 0}, a, b, c;
    for (size_t x = 0; x < columns; ++x) {
        storeLanes<Sum>(total + 3 * x, running);
        running += lanesAt(col + 3 * x, a);
    }
    storeLanes<Sum>(total + 3 * columns, running);
    const auto between = static_cast<Sum>(out_.width);
    for (size_t o = 0; o < columns_.size(); ++o) {
        const OutputColumn& oc = columns_[o];
        const size_t first = 3 * static_cast<size_t>(oc.first);
        if (oc.count == 1) {
            storeLanes<Sum>(&sums.output[3 * o], lanesAt(col + first, a) * static_cast<Sum>(oc.weightFirst));
            continue;
        }
        const size_t last = first + 3 * static_cast<size_t>(oc.count - 1);
        const V all = lanesAt(total + last + 3, a) - lanesAt(total + first, b);
        const V ends = lanesAt(col + first, b) * static_cast<Sum>(oc.weightFirst - between) +
                       lanesAt(col + last, c) * static_cast<Sum>(oc.weightLast - between);
        storeLanes<Sum>(&sums.output[3 * o], V(all * between + ends));
    }
}

// Rounded to nearest: (sum + area / 2) / area. With 32-bit sums the
// dividend is below 2^31 and the quotient comes from a multiply and a shift
// (divisionFactor_, divisionShift_), exact for every such dividend.
template <typename Sum>
bool AreaScaler::emitRow(Sums<Sum>& sums, const Emit& emit) {
    sumColumns(sums);
    const auto area = static_cast<uint64_t>(in_.width) * static_cast<uint64_t>(in_.height);
    if constexpr (sizeof(Sum) == 4) {
        const auto half = static_cast<uint32_t>(area / 2);
        const uint64_t factor = divisionFactor_;
        const int shift = divisionShift_;
        for (size_t k = 0; k < rowOut_.size(); ++k) {
            rowOut_[k] = static_cast<uint8_t>((uint64_t{sums.output[k] + half} * factor) >> shift);
        }
    } else {
        for (size_t k = 0; k < rowOut_.size(); ++k) rowOut_[k] = static_cast<uint8_t>((sums.output[k] + area / 2) / area);
    }
    outputRow_ += 1;
    return emit(rowOut_.data());
}

template <typename Sum>
bool AreaScaler::pushWith(Sums<Sum>& sums, const uint8_t* rgbRow, const Emit& emit) {
    int64_t weightCurrent = 0, weightNext = 0;
    const bool completes = spreadRow(&weightCurrent, &weightNext);
    const size_t n = 3 * static_cast<size_t>(in_.width);
    if (weightCurrent == out_.height) {
        addPlain(sums.inner.data(), rgbRow, n);
    } else {
        addWeighted(sums.current.data(), rgbRow, n, weightCurrent);
        if (weightNext > 0) addWeighted(sums.next.data(), rgbRow, n, weightNext);
    }
    if (!completes) return true;
    addInner(sums.current.data(), sums.inner.data(), n, out_.height);
    const bool emitted = emitRow(sums, emit);
    std::swap(sums.current, sums.next);
    std::fill(sums.next.begin(), sums.next.end(), 0);
    return emitted;
}

bool AreaScaler::push(const uint8_t* rgbRow, const Emit& emit) {
    if (inputRow_ >= in_.height) return true;
    return narrow_ ? pushWith(narrowSums_, rgbRow, emit) : pushWith(wideSums_, rgbRow, emit);
}

void AreaScaler::setPalette(const uint8_t* rgb, int32_t entries) {
    palette_.assign(3 * 256, 0);
    if (entries > 0) std::memcpy(palette_.data(), rgb, 3 * static_cast<size_t>(std::min(entries, 256)));
    packedPalette_.resize(256);
    for (size_t i = 0; i < 256; ++i) packedPalette_[i] = packed(&palette_[3 * i]);
    if (in_.height <= kPackedHeightLimit) {
        packedCurrent_.assign(static_cast<size_t>(in_.width), 0);
        packedNext_.assign(static_cast<size_t>(in_.width), 0);
        packedInner_.assign(static_cast<size_t>(in_.width), 0);
    }
}

// Column sums of packed colours, one 64-bit add a pixel; once the output
// row is covered they are unpacked into the column sums of RGB rows.
bool AreaScaler::pushIndicesPacked(const uint8_t* indices, const Emit& emit) {
    int64_t weightCurrent = 0, weightNext = 0;
    const bool completes = spreadRow(&weightCurrent, &weightNext);
    const size_t n = packedCurrent_.size();
    const uint64_t* colour = packedPalette_.data();
    if (weightCurrent == out_.height) {
        for (size_t x = 0; x < n; ++x) packedInner_[x] += colour[indices[x]];
    } else {
        for (size_t x = 0; x < n; ++x) packedCurrent_[x] += colour[indices[x]] * static_cast<uint64_t>(weightCurrent);
        if (weightNext > 0) {
            for (size_t x = 0; x < n; ++x) packedNext_[x] += colour[indices[x]] * static_cast<uint64_t>(weightNext);
        }
    }
    if (!completes) return true;
    return emitPacked(emit);
}

// The output row of packed column sums, now covered: unpacked into the
// column sums of RGB rows and emitted.
bool AreaScaler::emitPacked(const Emit& emit) {
    const size_t n = packedCurrent_.size();
    addInner(packedCurrent_.data(), packedInner_.data(), n, out_.height);
    auto unpack = [&](auto& sums) {
        for (size_t x = 0; x < n; ++x) {
            const uint64_t v = packedCurrent_[x];
            sums.current[3 * x] = static_cast<uint32_t>(v & kChannelMask);
            sums.current[3 * x + 1] = static_cast<uint32_t>(v >> kChannelBits & kChannelMask);
            sums.current[3 * x + 2] = static_cast<uint32_t>(v >> (2 * kChannelBits));
        }
        return emitRow(sums, emit);
    };
    const bool emitted = narrow_ ? unpack(narrowSums_) : unpack(wideSums_);
    std::swap(packedCurrent_, packedNext_);
    std::fill(packedNext_.begin(), packedNext_.end(), 0);
    return emitted;
}

// An index row turned into colours.
const uint8_t* AreaScaler::expanded(const uint8_t* indices) {
    expanded_.resize(3 * static_cast<size_t>(in_.width));
    for (size_t x = 0; x < static_cast<size_t>(in_.width); ++x) {
        std::memcpy(&expanded_[3 * x], &palette_[3 * static_cast<size_t>(indices[x])], 3);
    }
    return expanded_.data();
}

bool AreaScaler::pushIndices(const uint8_t* indices, const Emit& emit) {
    if (inputRow_ >= in_.height) return true;
    if (palette_.empty()) setPalette(nullptr, 0);
    if (!packedCurrent_.empty()) return pushIndicesPacked(indices, emit);
    return push(expanded(indices), emit);
}

// The part of the open output row that the input rows not pushed yet
// cover, in the scaled coordinates: the weight they take in it together.
int64_t AreaScaler::weightLeftInRow() const {
    return int64_t{outputRow_ + 1} * in_.height - int64_t{inputRow_} * out_.height;
}

// The rows left, all alike, go in as one row of their total weight (at
// most in.height, so a 32-bit sum stays within the bound an output pixel
// has anyway).
template <typename Sum>
bool AreaScaler::finishSums(Sums<Sum>& sums, const uint8_t* rgbRow, const Emit& emit) {
    const size_t n = 3 * static_cast<size_t>(in_.width);
    const auto weight = static_cast<Sum>(weightLeftInRow());
    for (size_t k = 0; k < n; ++k) sums.current[k] += static_cast<Sum>(rgbRow[k]) * weight;
    addInner(sums.current.data(), sums.inner.data(), n, out_.height);
    inputRow_ = in_.height;
    return emitRow(sums, emit);
}

bool AreaScaler::finishWith(const uint8_t* rgbRow, const Emit& emit) {
    if (outputRow_ >= out_.height) return true;
    return narrow_ ? finishSums(narrowSums_, rgbRow, emit) : finishSums(wideSums_, rgbRow, emit);
}

bool AreaScaler::finishWithIndices(const uint8_t* indices, const Emit& emit) {
    if (outputRow_ >= out_.height) return true;
    if (palette_.empty()) setPalette(nullptr, 0);
    if (packedCurrent_.empty()) return finishWith(expanded(indices), emit);
    const auto weight = static_cast<uint64_t>(weightLeftInRow());
    for (size_t x = 0; x < packedCurrent_.size(); ++x) packedCurrent_[x] += packedPalette_[indices[x]] * weight;
    inputRow_ = in_.height;
    return emitPacked(emit);
}

}  // namespace cdrpicture

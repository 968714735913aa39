// Scales RGB rows down by area averaging: each output pixel is the mean of
// the input area it covers, parts of pixels counted by the part covered.
// Rows go in and come out in the same order, one at a time, so a picture
// need not be held whole.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace cdrpicture {

// The output size that fits the longer side into maxSide, keeping the shape;
// the input size when it fits already (pictures are never enlarged).
struct Size {
    int32_t width;
    int32_t height;
};
Size fitWithin(Size input, int32_t maxSide);

class AreaScaler {
public:
    using Emit = std::function<bool(const uint8_t* rgbRow)>;

    // input and output sizes positive, output no larger in either direction.
    AreaScaler(Size input, Size output);

    // Takes the next input row (3 bytes a pixel); emits every output row it
    // completes. False when emit fails.
    bool push(const uint8_t* rgbRow, const Emit& emit);

private:
    // One input column's share of output columns: at most two, since an
    // output pixel is at least as wide as an input pixel.
    struct ColumnShare {
        int32_t first;           // first output column it falls in
        int64_t weightFirst;     // overlap with it, in units of 1 / (in * out)
        int64_t weightSecond;    // overlap with the next one
    };

    void addToRow(std::vector<uint64_t>& sums, int64_t weight);
    bool emitRow(std::vector<uint64_t>& sums, const Emit& emit);

    Size in_;
    Size out_;
    std::vector<ColumnShare> columns_;
    std::vector<uint64_t> spread_;   // the current input row, scaled across
    std::vector<uint64_t> current_;  // sums of the output row being filled
    std::vector<uint64_t> next_;     // sums of the row after it
    std::vector<uint8_t> rowOut_;
    int32_t inputRow_ = 0;
    int32_t outputRow_ = 0;
};

}  // namespace cdrpicture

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

    // For pictures of palette indices, one byte a pixel: the colours (red,
    // green, blue an entry; indices past the last entry are black), then
    // rows of indices. The result is the same as pushing the rows turned
    // into colours; a picture's rows all go in one way or the other.
    void setPalette(const uint8_t* rgb, int32_t entries);
    bool pushIndices(const uint8_t* indices, const Emit& emit);

private:
    // Each input row is added, weighted by the part of the output row it
    // covers, to sums for each input column; once an output row is covered,
    // each output pixel sums the columns it covers, weighted the same way.
    // Sums are 32-bit when the largest possible one fits, 64-bit otherwise.
    template <typename Sum>
    struct Sums {
        std::vector<Sum> current;  // columns of the output row being filled
        std::vector<Sum> next;     // columns of the row after it
        std::vector<Sum> output;   // one output row's sums
        std::vector<Sum> running;  // totals of the columns before each one
        std::vector<Sum> inner;    // columns of the rows wholly inside the output row, unweighted
    };
    // One output column: the input columns it covers and the weights of the
    // first and the last (the columns between weigh the output width each).
    struct OutputColumn {
        int32_t first;       // first input column
        int32_t count;       // input columns covered, at least one
        uint32_t weightFirst;
        uint32_t weightLast; // of the last one, when there are two or more
    };

    template <typename Sum>
    bool pushWith(Sums<Sum>& sums, const uint8_t* rgbRow, const Emit& emit);
    template <typename Sum>
    void sumColumns(Sums<Sum>& sums);
    template <typename Sum>
    bool emitRow(Sums<Sum>& sums, const Emit& emit);
    bool spreadRow(int64_t* weightCurrent, int64_t* weightNext);
    bool pushIndicesPacked(const uint8_t* indices, const Emit& emit);

    Size in_;
    Size out_;
    std::vector<OutputColumn> columns_;
    bool narrow_ = false;  // 32-bit sums
    Sums<uint32_t> narrowSums_;
    Sums<uint64_t> wideSums_;
    std::vector<uint8_t> rowOut_;
    std::vector<uint8_t> expanded_;   // an index row turned into colours
    std::vector<uint8_t> palette_;    // 256 entries, black past the given ones
    std::vector<uint64_t> packedPalette_;  // the same, 21 bits a channel
    std::vector<uint64_t> packedCurrent_;  // column sums of indices' colours, 21 bits a channel
    std::vector<uint64_t> packedNext_;
    std::vector<uint64_t> packedInner_;
    uint32_t divisionFactor_ = 0;  // with 32-bit sums: the division by the area
    int divisionShift_ = 0;
    int32_t inputRow_ = 0;
    int32_t outputRow_ = 0;
};

}  // namespace cdrpicture

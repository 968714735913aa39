// Scales RGB rows down by area averaging: each output pixel is the mean of
// the input area it covers, parts of pixels counted by the part covered.
// Rows go in and come out in the same order, one at a time, so a picture
// need not be held whole. ScaledRows pulls a drawing's rows through it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "cdrpicture.hpp"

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

    // Every input row still to come is rgbRow (or, for a picture of
    // indices, the index row indices): completes the output row being
    // filled with all of them in one step and emits it. The output rows
    // after it are rgbRow scaled across; for a row of one colour, that
    // colour. False when emit fails; true when no output row was open.
    bool finishWith(const uint8_t* rgbRow, const Emit& emit);
    bool finishWithIndices(const uint8_t* indices, const Emit& emit);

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
    template <typename Sum>
    bool finishSums(Sums<Sum>& sums, const uint8_t* rgbRow, const Emit& emit);
    int64_t weightLeftInRow() const;
    bool emitPacked(const Emit& emit);
    const uint8_t* expanded(const uint8_t* indices);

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

// A drawing's picture scaled down by area averaging, pulled one output row
// at a time. Rows come in stored order, the bottom row first, as the
// drawing delivers them; each is output.width RGB pixels (3 bytes a pixel).
// Pictures of 8-bit indices are averaged through their palette without
// being turned into colours first.
//
// Once the drawing's rows stop (an early end, a run-length end code or
// jump) the rest is settled at once: the open output row is completed in
// one step and every later row is the blank row (palette entry 0, or
// black), each given in O(width) without asking the drawing for more.
//
//     ScaledRows rows(drawing, {w, h});
//     if (rows.status().failed()) ...;          // why not, nothing read
//     while (rows.next(rgb)) write(rgb);        // h rows, bottom first
//     Error outcome = rows.outcome();           // OK, or why rows stopped
//
// The drawing is started over at construction and must not be read from
// otherwise while the rows are pulled.
class ScaledRows {
public:
    // output: positive and no larger than the picture in either direction.
    ScaledRows(Drawing& drawing, Size output);
    ScaledRows(const ScaledRows&) = delete;
    ScaledRows& operator=(const ScaledRows&) = delete;

    // OK when the rows can come; otherwise why not (the picture is not
    // deliverable, the size is wrong, the drawing cannot be started over),
    // and next gives nothing.
    const Error& status() const { return status_; }

    // Places the next output row at rgbRow; false once every row has been
    // given, or when status() is a failure.
    bool next(uint8_t* rgbRow);

    // Output rows given so far.
    int32_t rowsGiven() const { return given_; }
    // True once the drawing's rows have stopped and every row still to
    // come is the same (the blank row): a caller may take one with next and
    // repeat it for the rest.
    bool restAlike() const;

    // Once the last row has been given or restAlike() is true: OK when
    // every row arrived or a run-length end code ended them, else why they
    // stopped (ENDED_EARLY or RUN_LENGTH_JUMP, rowsArrived set). Before
    // that, and on a failure, status().
    Error outcome() const;

private:
    AreaScaler::Emit keeper();
    void pull();
    void settle();

    Drawing& drawing_;
    Size output_;
    Error status_;
    std::optional<AreaScaler> scaler_;
    bool indices_ = false;  // 8-bit indices go to the scaler as they are
    std::vector<uint8_t> row_;       // one delivered row
    std::vector<uint8_t> rgb_;       // it in colours
    std::vector<uint8_t> pending_;   // an output row the scaler emitted, not yet given
    bool havePending_ = false;
    std::vector<uint8_t> blank_;     // the output row every row after the settled one is
    bool settled_ = false;           // the drawing's rows stopped; the open output row is complete
    int32_t given_ = 0;
    Error outcome_;
};

}  // namespace cdrpicture

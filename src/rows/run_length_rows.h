// The loop that decodes one row of run-length codes (run_length_codes.h),
// shared by the RLE8 and RLE4 row functions. A form's row (Rle8Row,
// Rle4Row) places the pixels, says whether pixels are four bits (how many
// bytes an absolute run takes) and what a delta does.
#pragma once

#include "row_state.h"
#include "run_length_codes.h"

namespace cdr {

// What a delta leaves the row call to do.
enum class AfterDelta {
    SameRow,    // decoding goes on in this row
    RowDone,    // the row is delivered
    NoRow,      // the call delivers no row; the rows go on
    DataEnded,  // the data ends inside the delta: the picture is over
};

// Decodes the codes of the row that call began, up to the code that ends it.
// Returns what the call returns: call.rowsAfter once the row is delivered,
// -1 when it delivers none.
template <typename Row>
int32_t decodeRunLengthRow(CDRsrc* src, const RowCall& call, Row& row) {
    for (;;) {
        if (!need(src, 2)) return endPicture(src);
        const uint8_t count = src->cur[0];
        const uint8_t value = src->cur[1];
        if (row.leavesForNextRow(count, value)) return call.rowsAfter;
        src->cur += 2;

        if (count > 0) {
            row.placeRun(count, value);
            continue;
        }
        switch (value) {
            case kEndOfRow:
                return call.rowsAfter;
            case kEndOfPicture:
                endRowsAfterThis(src);
                return call.rowsAfter;
            case kDelta:
                switch (row.followDelta(src, call)) {
                    case AfterDelta::SameRow: break;
                    case AfterDelta::RowDone: return call.rowsAfter;
                    case AfterDelta::NoRow: return -1;
                    case AfterDelta::DataEnded: return endPicture(src);
                }
                break;
            default: {
                const int32_t bytes = absoluteRunBytes(value, Row::kFourBits);
                if (!need(src, bytes)) return endPicture(src);
                row.placeAbsolute(src->cur, value, bytes);
                src->cur += bytes;
                if ((bytes & 1) != 0) {
                    if (!need(src, 1)) return endPicture(src);
                    src->cur += 1;
                }
            }
        }
    }
}

}  // namespace cdr

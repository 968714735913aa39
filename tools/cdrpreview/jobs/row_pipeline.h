// Carries a drawing's rows to a picture writer: palette indices kept or
// turned into RGB, or scaled down by the picture library when asked. Once
// the rows stop, the rest is settled at once as blank rows. The picture is
// one the library delivers, so within the pixel limit the user chose.
#pragma once

#include <optional>
#include <vector>

#include "cdrpicture_scaler.hpp"
#include "../report/drawing.h"
#include "../writers/picture_writer.h"

namespace cdrpreview {

// The picture to write for a preview: indices stay indices when the format
// takes them and nothing is scaled; everything else is RGB.
PictureLayout outputLayout(const PreviewDescription& preview, Format format, int32_t maxSide);

class RowPipeline {
public:
    // How the picture was completed.
    enum class Ending {
        Whole,         // every row arrived (or a run-length end code ended them: see rowsOutcome)
        BlankRest,     // the rows that did not arrive are written blank
        Abandoned,     // the rows stopped early and nothing was completed
        WriterFailed,  // the writer's error() says why
    };

    RowPipeline(Drawing& drawing, const PictureLayout& layout);

    // Takes the first row before anything is written. False when none
    // arrives, or the rows cannot start: rowsOutcome() says why.
    bool start();
    // Carries the rest to writer and completes the picture. With
    // abandonOnEarlyEnd, rows that stop early (not by an end code) end the
    // work at once, the picture unfinished.
    Ending finishInto(PictureWriter& writer, bool abandonOnEarlyEnd);
    // Once the rows have stopped: OK, or why they stopped.
    const cdrpicture::Error& rowsOutcome() const { return outcome_; }

private:
    bool pull();

    Drawing& drawing_;
    const PreviewDescription& preview_;
    PictureLayout layout_;
    std::optional<cdrpicture::ScaledRows> scaled_;
    std::vector<uint8_t> delivered_;  // a row as the drawing delivers it
    std::vector<uint8_t> row_;        // the row for the writer
    bool expand_ = false;             // indices turned into RGB for the writer
    bool pending_ = false;            // row_ holds a row not yet written
    bool stopped_ = false;            // no row is left to pull
    cdrpicture::Error outcome_;
    int32_t written_ = 0;
};

}  // namespace cdrpreview

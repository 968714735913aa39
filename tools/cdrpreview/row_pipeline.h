// Carries delivered rows to a picture writer: palette indices kept or turned
// into RGB, then scaled down when asked. Missing rows are written blank.
#pragma once

#include <memory>
#include <optional>

#include "cdrpicture_scaler.hpp"
#include "drawing.h"
#include "picture_writer.h"

namespace cdrpreview {

// The picture to write for a preview: indices stay indices when the format
// takes them and nothing is scaled; everything else is RGB.
PictureLayout outputLayout(const PreviewDescription& preview, Format format, int32_t maxSide);

class RowPipeline {
public:
    RowPipeline(const Drawing& drawing, const PictureLayout& layout, PictureWriter& writer);

    // Takes the next delivered row. False when the writer fails.
    bool push(const uint8_t* delivered);
    // Completes the picture: rows the preview did not deliver are blank
    // (palette entry 0, or black). Only as many blank rows go through the
    // scaler as complete the output rows that hold delivered ones; the rest
    // of the picture is left to the writer as copies of one blank row.
    bool finish();

private:
    bool toWriter(const uint8_t* row);
    bool writeScaled(const uint8_t* scaled);

    const Drawing& drawing_;
    const PreviewDescription& preview_;
    PictureLayout layout_;
    PictureWriter& writer_;
    std::optional<cdrpicture::AreaScaler> scaler_;
    std::vector<uint8_t> rgb_;
    bool indicesToScaler_ = false;
    std::vector<uint8_t> lastWritten_;  // the last row given to the writer, when scaling
    int32_t pushed_ = 0;
    int32_t written_ = 0;               // rows given to the writer
};

}  // namespace cdrpreview

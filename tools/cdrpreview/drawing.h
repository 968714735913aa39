// A drawing opened through the stand-in host and the module's exported
// names, as the conversion host does: its preview's description and rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cdrhost/session.h"

namespace cdrpreview {

// Delivered pixel kinds.
enum PixelKind : int32_t { kIndices = 1, kMonoIndices = 3, kRgb = 4 };

struct PreviewDescription {
    int32_t width = 0;   // as delivered (widened when 1-bit pictures are padded)
    int32_t height = 0;
    double widthInches = 0;
    double heightInches = 0;
    int32_t storedBits = 0;     // bits per pixel as stored
    int32_t deliveredBits = 0;  // 1, 4 or 8 for indices, 24 for colour
    int32_t compression = 0;    // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    int32_t pixelKind = 0;
    int32_t rowBytes = 0;
    int32_t paletteEntries = 0;
    int32_t headerOffset = 0;
    int32_t pixelDataOffset = 0;
    std::vector<uint8_t> palette;  // red, green, blue per entry
};

class Drawing {
public:
    // Opens the drawing on stream (which must outlive it); null when the
    // reader refuses it.
    static std::unique_ptr<Drawing> open(cdrhost::Stream& stream, bool padMono);

    const PreviewDescription& description() const { return description_; }
    // The next delivered row (rowBytes bytes) in stored order: the bottom
    // row first. False when no more rows come.
    bool nextRow(uint8_t* dest);
    int64_t rowsDelivered() const { return rowsDelivered_; }

private:
    Drawing() = default;

    cdrhost::Services services_;
    SrcInfo info_{};
    std::unique_ptr<cdrhost::Session> session_;
    CDRobject* picture_ = nullptr;
    PreviewDescription description_;
    int64_t rowsDelivered_ = 0;
    bool ended_ = false;
};

const char* compressionName(int32_t compression);
const char* pixelKindName(int32_t pixelKind);

}  // namespace cdrpreview

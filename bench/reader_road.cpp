/*
 * Copies a picture object's description into a RoadResult, pulls its rows one call at a time, and
 * rebuilds a comparable picture from the two. The description has to come first, because the
 * output block is sized from it before a row is taken.
 */
#include "reader_road.h"

namespace cdrbench {

void ReaderRoad::describe(const CDRobject* picture, bool keepPalette, RoadResult& result) {
    result.width = picture->width;
    result.height = picture->height;
    result.rowBytes = picture->rowBytes;
    result.bitCount = picture->bitCount;
    result.pixelKind = picture->pixelKind;
    if (keepPalette && picture->palette != nullptr && picture->bitCount <= 8) {
        const uint8_t* entries = reinterpret_cast<const uint8_t*>(picture->palette) + CDR_PALETTE_ENTRIES_OFFSET;
        // The entry count follows from the bit depth: 4 bits give 1 << 4 = 16 entries.
        result.palette.assign(entries, entries + CDR_PALETTE_ENTRY_BYTES * (1 << picture->bitCount));
    }
}

int64_t ReaderRoad::takeEveryRow(CDRobject* picture, uint8_t* out) {
    const int64_t rowBytes = picture->rowBytes;
    int64_t rows = 0;
    while (rows < picture->height) {
        // A negative result ends the loop early; the count then falls short of the height, and run
        // reports ok as false.
        if (cdrhost::Session::row(picture, out + rows * rowBytes) < 0) break;
        ++rows;
    }
    return rows;
}

cdrtesthost::DeliveredPicture asDelivered(const RoadResult& result, const uint8_t* out) {
    cdrtesthost::DeliveredPicture p;
    p.width = result.width;
    p.height = result.height;
    p.bitCount = result.bitCount;
    p.rowBytes = result.rowBytes;
    p.pixelKind = result.pixelKind;
    p.palette = result.palette;
    for (int64_t r = 0; r < result.rows; ++r) {
        const uint8_t* row = out + r * result.rowBytes;
        p.rows.emplace_back(row, row + result.rowBytes);
    }
    return p;
}

}  // namespace cdrbench

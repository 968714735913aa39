/*
 * Drains a picture through its row calls into plain vectors, then turns the collected rows into an
 * upright RGB image. takeRows copies the picture's fields and palette and logs each call's result
 * beside the rows; toRgbTopDown works from that copy alone, so it needs no live picture.
 */
#include "cdrtesthost/delivered_picture.h"

#include <cstring>

#include "cdrhost/indices.h"
#include "cdrhost/session.h"

namespace cdrtesthost {

using cdrhost::indexAt;

DeliveredPicture takeRows(CDRobject* picture, int32_t paletteEntries, int64_t maxCalls) {
    DeliveredPicture out;
    out.width = picture->width;
    out.height = picture->height;
    out.bitCount = picture->bitCount;
    out.rowBytes = picture->rowBytes;
    out.pixelKind = picture->pixelKind;
    if (picture->palette != nullptr && paletteEntries > 0) {
        const uint8_t* entries = reinterpret_cast<const uint8_t*>(picture->palette) + CDR_PALETTE_ENTRIES_OFFSET;
        out.palette.assign(entries, entries + CDR_PALETTE_ENTRY_BYTES * paletteEntries);
    }
    const size_t rowBytes = picture->rowBytes > 0 ? static_cast<size_t>(picture->rowBytes) : 0;
    std::vector<uint8_t> row(rowBytes);
    for (int64_t call = 0; call < maxCalls; ++call) {
        const int32_t result = cdrhost::Session::row(picture, row.data());
        out.results.push_back(result);
        // The negative result is logged but its row is dropped, so a picture that ends has one
        // more result than rows.
        if (result < 0) break;
        out.rows.push_back(row);
    }
    return out;
}

std::vector<uint8_t> toRgbTopDown(const DeliveredPicture& picture) {
    const int64_t width = picture.width > 0 ? picture.width : 0;
    const int64_t height = picture.height > 0 ? picture.height : 0;
    std::vector<uint8_t> rgb(static_cast<size_t>(width * height * 3), 0);
    const bool indexed = picture.pixelKind == 1 || picture.pixelKind == 3;
    for (size_t r = 0; r < picture.rows.size() && static_cast<int64_t>(r) < height; ++r) {
        const std::vector<uint8_t>& row = picture.rows[r];
        // The first row delivered is the bottom one: with height 4, row 0 lands at y = 3.
        const int64_t y = height - 1 - static_cast<int64_t>(r);
        uint8_t* out = rgb.data() + y * width * 3;
        for (int32_t x = 0; x < width; ++x) {
            if (!indexed) {
                std::memcpy(out + 3 * x, row.data() + 3 * x, 3);
                continue;
            }
            const size_t entry = 3 * static_cast<size_t>(indexAt(row.data(), picture.bitCount, x));
            // An index past the collected palette leaves its pixel black, since rgb starts as
            // zeros.
            if (entry + 3 <= picture.palette.size()) std::memcpy(out + 3 * x, picture.palette.data() + entry, 3);
        }
    }
    return rgb;
}

}  // namespace cdrtesthost

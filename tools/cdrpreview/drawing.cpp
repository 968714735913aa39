/*
 * Opens a drawing's preview and hands out its rows one at a time. Opening makes the source record,
 * then a session that uses it, then takes the session's next picture and gathers the facts about
 * both into a description. Rows then come from that picture until nextRow returns false.
 */
#include "drawing.h"

#include "reader/source.h"

namespace cdrpreview {
namespace {

std::vector<uint8_t> paletteOf(const CDRobject* picture, int32_t entries) {
    // The count is checked before the cast to size_t below, where a negative one would become
    // huge.
    if (picture->palette == nullptr || entries <= 0) return {};
    const auto* first = reinterpret_cast<const uint8_t*>(picture->palette) + CDR_PALETTE_ENTRIES_OFFSET;
    return std::vector<uint8_t>(first, first + CDR_PALETTE_ENTRY_BYTES * static_cast<size_t>(entries));
}

PreviewDescription describe(const CDRsrc* src, const SrcInfo& info, const CDRobject* picture) {
    PreviewDescription d;
    d.width = picture->width;
    d.height = picture->height;
    d.widthInches = info.widthInches;
    d.heightInches = info.heightInches;
    // The stored depth comes from the source and the delivered depth from the picture; the two can
    // differ.
    d.storedBits = src->bitCount;
    d.deliveredBits = picture->bitCount;
    d.compression = src->compression;
    d.pixelKind = picture->pixelKind;
    d.rowBytes = picture->rowBytes;
    d.paletteEntries = src->paletteCount;
    d.headerOffset = src->headerPos;
    d.pixelDataOffset = src->bitsOffset;
    d.palette = paletteOf(picture, src->paletteCount);
    return d;
}

}  // namespace

std::unique_ptr<Drawing> Drawing::open(cdrhost::Stream& stream, bool padMono) {
    std::unique_ptr<Drawing> drawing(new Drawing());
    drawing->info_ = cdrhost::makeSrcInfo(drawing->services_.record(), padMono ? 1 : 0, 0);
    drawing->session_ = cdrhost::Session::open(stream, drawing->services_, drawing->info_);
    if (!drawing->session_) return nullptr;
    drawing->picture_ = drawing->session_->nextPicture();
    if (drawing->picture_ == nullptr) return nullptr;
    drawing->description_ = describe(drawing->session_->source(), drawing->info_, drawing->picture_);
    return drawing;
}

bool Drawing::nextRow(uint8_t* dest) {
    if (ended_) return false;
    // The returned number decides the end: after 2, 1, 0 the third row is still delivered and
    // counted, and ended_ stops the next call before it asks the session. A negative number means
    // no row to count.
    const int32_t left = cdrhost::Session::row(picture_, dest);
    if (left < 0) {
        ended_ = true;
        return false;
    }
    rowsDelivered_ += 1;
    if (left == 0) ended_ = true;
    return true;
}

const char* compressionName(int32_t compression) {
    switch (compression) {
        case 0: return "none";
        case 1: return "RLE8";
        case 2: return "RLE4";
        case 3: return "bit fields";
        default: return "unknown";
    }
}

const char* pixelKindName(int32_t pixelKind) {
    switch (pixelKind) {
        case kMonoIndices: return "1-bit indices";
        case kIndices: return "palette indices";
        case kRgb: return "RGB";
        default: return "unknown";
    }
}

}  // namespace cdrpreview

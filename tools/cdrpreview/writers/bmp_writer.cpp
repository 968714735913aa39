// BMP: the bitmap stores its bottom row first, as the rows arrive, so each
// row is written at once and the picture is never held. A blank rest of
// zero bytes is left to the file's length where the output can be
// truncated.
#include <algorithm>
#include <cstring>

#include "picture_writer.h"

namespace cdrpreview {
namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr int32_t kPixelsPerMetre = 3780;  // 96 pixels an inch

void putU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void putU32(uint8_t* p, uint32_t v) {
    putU16(p, v & 0xFFFF);
    putU16(p + 2, v >> 16);
}

class BmpWriter : public PictureWriter {
public:
    // The stride rounds a row up to a multiple of 4 bytes: 5 RGB pixels take 15 bytes, so the
    // stride is 16. row_ starts as zeros and only its first rowBytes are ever overwritten, so the
    // padding is written as zeros.
    BmpWriter(const WriterOutput& out, const PictureLayout& layout)
        : out_(out), file_(out.file), layout_(layout), stride_((layout.rowBytes() + 3) / 4 * 4), row_(stride_, 0) {}

    bool writeRow(const uint8_t* row) override;
    bool finish(const uint8_t* blank) override;

private:
    WriterOutput out_;
    std::FILE* file_;
    PictureLayout layout_;
    size_t stride_;
    std::vector<uint8_t> row_;
    bool headersWritten_ = false;
    int32_t written_ = 0;

    bool writeHeaders();
};

bool BmpWriter::writeHeaders() {
    headersWritten_ = true;
    const uint32_t paletteBytes = 4 * static_cast<uint32_t>(layout_.paletteEntries());
    const uint32_t pixelsAt = kFileHeaderBytes + kInfoHeaderBytes + paletteBytes;
    // Kept to 32 bits, as the header field is; formatRefusal does the same sum in 64 bits and
    // turns down layouts that would not fit.
    const uint32_t imageBytes = static_cast<uint32_t>(stride_ * static_cast<size_t>(layout_.height));
    // The bytes not named here start as zero, so fields left unset below, such as the compression,
    // read as 0 (uncompressed).
    uint8_t h[kFileHeaderBytes + kInfoHeaderBytes] = {'B', 'M'};
    putU32(h + 2, pixelsAt + imageBytes);
    putU32(h + 10, pixelsAt);
    uint8_t* info = h + kFileHeaderBytes;
    putU32(info + 0, kInfoHeaderBytes);
    putU32(info + 4, static_cast<uint32_t>(layout_.width));
    putU32(info + 8, static_cast<uint32_t>(layout_.height));  // positive: bottom row first
    putU16(info + 12, 1);
    putU16(info + 14, static_cast<uint32_t>(layout_.bits));
    putU32(info + 20, imageBytes);
    putU32(info + 24, kPixelsPerMetre);
    putU32(info + 28, kPixelsPerMetre);
    putU32(info + 32, static_cast<uint32_t>(layout_.paletteEntries()));
    if (!put(file_, h, sizeof h)) return false;

    std::vector<uint8_t> entries(paletteBytes, 0);
    for (size_t i = 0; i < entries.size() / 4; ++i) {
        // The layout holds red, green, blue; BMP wants blue, green, red and a fourth byte, which
        // stays zero.
        entries[4 * i + 0] = layout_.palette[3 * i + 2];
        entries[4 * i + 1] = layout_.palette[3 * i + 1];
        entries[4 * i + 2] = layout_.palette[3 * i + 0];
    }
    return put(file_, entries.data(), entries.size());
}

bool BmpWriter::writeRow(const uint8_t* row) {
    // Rows beyond the height are dropped and count as success, so the pixels cannot outgrow the
    // size the headers state.
    if (written_ >= layout_.height) return true;
    if (!headersWritten_ && !writeHeaders()) return false;
    written_ += 1;
    std::memcpy(row_.data(), row, layout_.rowBytes());
    if (!layout_.indexed()) {
        // Red and blue trade places in the copy, leaving the caller's row as it was. Indexed rows
        // are packed palette indices and go out unchanged.
        for (size_t x = 0; x < static_cast<size_t>(layout_.width); ++x) std::swap(row_[3 * x], row_[3 * x + 2]);
    }
    return put(file_, row_.data(), stride_);
}

bool BmpWriter::finish(const uint8_t* blank) {
    // Needed when no row ever arrived, since writeRow would otherwise have written the headers.
    if (!headersWritten_ && !writeHeaders()) return false;
    const size_t rowBytes = layout_.rowBytes();
    // Rows of zeros with zero padding are what extending the file yields, so nothing more is
    // written. For 5 by 10 RGB pixels the length becomes 54 + 16 * 10 = 214 bytes.
    if (out_.seekable && std::all_of(blank, blank + rowBytes, [](uint8_t b) { return b == 0; })) {
        const uint64_t pixelsAt = kFileHeaderBytes + kInfoHeaderBytes + 4 * static_cast<uint64_t>(layout_.paletteEntries());
        return flushAndExtend(file_, pixelsAt + static_cast<uint64_t>(stride_) * static_cast<uint64_t>(layout_.height));
    }
    // writeRow advances written_, which ends this loop.
    while (written_ < layout_.height) {
        if (!writeRow(blank)) return false;
    }
    return flush(file_);
}

}  // namespace

std::unique_ptr<PictureWriter> makeBmpWriter(const WriterOutput& out, const PictureLayout& layout) {
    return std::make_unique<BmpWriter>(out, layout);
}

}  // namespace cdrpreview

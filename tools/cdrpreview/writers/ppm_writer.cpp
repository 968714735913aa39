// PPM (binary, P6): RGB rows top row first. Into a file that can seek,
// each band of rows is placed where it belongs as it arrives, and a blank
// rest of zero bytes is left to the file's length; elsewhere the rows are
// spooled and written top row first at the end.
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "picture_writer.h"

namespace cdrpreview {
namespace {

class PpmWriter : public PictureWriter {
public:
    PpmWriter(const WriterOutput& out, const PictureLayout& layout)
        : out_(out), layout_(layout), place_(out.seekable),
          spool_(layout.rowBytes(), out.scratchFolder, out.bandBytes),
          // Rows are placed a quarter of a spool band at a time.
          bandRows_(std::max<size_t>(1, out.bandBytes / 4 / std::max<size_t>(layout.rowBytes(), 1))) {}

    bool writeRow(const uint8_t* row) override {
        if (written_ >= layout_.height) return true;
        written_ += 1;
        if (!place_) return spool_.add(row) || fail(spool_.error());
        const size_t rowBytes = layout_.rowBytes();
        if (band_.empty()) band_.resize(std::min<size_t>(bandRows_, static_cast<size_t>(layout_.height)) * rowBytes);
        // Bottom row first: the band fills from its end.
        inBand_ += 1;
        std::memcpy(band_.data() + band_.size() - inBand_ * rowBytes, row, rowBytes);
        return inBand_ * rowBytes < band_.size() || placeBand();
    }

    bool finish(const uint8_t* blank) override {
        if (!place_) return writeInOrder(blank);
        if (!placeBand()) return false;
        const std::string header = headerText();
        const size_t rowBytes = layout_.rowBytes();
        const uint64_t length = header.size() + static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(layout_.height);
        const bool zeros = std::all_of(blank, blank + rowBytes, [](uint8_t b) { return b == 0; });
        if (!seekTo(0) || !put(out_.file, header.data(), header.size())) return false;
        if (!zeros) {
            for (int32_t y = 0; y < layout_.height - written_; ++y) {
                if (!put(out_.file, blank, rowBytes)) return false;
            }
        }
        return flushAndExtend(out_.file, length);
    }

private:
    std::string headerText() const {
        return "P6\n" + std::to_string(layout_.width) + " " + std::to_string(layout_.height) + "\n255\n";
    }

    bool seekTo(uint64_t at) {
        if (::fseeko(out_.file, static_cast<off_t>(at), SEEK_SET) == 0) return true;
        return fail(std::strerror(errno));
    }

    // Writes the rows gathered at their place: the band's top row is the
    // one that arrived last.
    bool placeBand() {
        if (inBand_ == 0) return true;
        const size_t rowBytes = layout_.rowBytes();
        const uint64_t top = static_cast<uint64_t>(layout_.height - written_);
        const uint8_t* first = band_.data() + band_.size() - inBand_ * rowBytes;
        const bool placed = seekTo(headerText().size() + top * rowBytes) && put(out_.file, first, inBand_ * rowBytes);
        inBand_ = 0;
        return placed;
    }

    bool writeInOrder(const uint8_t* blank) {
        const std::string header = headerText();
        if (!put(out_.file, header.data(), header.size())) return false;
        TopDownRows rows(spool_, layout_.height, blank);
        for (int32_t y = 0; y < layout_.height; ++y) {
            const uint8_t* row = rows.next();
            if (row == nullptr) return fail(spool_.error());
            if (!put(out_.file, row, layout_.rowBytes())) return false;
        }
        return flush(out_.file);
    }

    WriterOutput out_;
    PictureLayout layout_;
    bool place_;  // rows go where they belong as they arrive
    RowSpool spool_;
    size_t bandRows_;
    std::vector<uint8_t> band_;
    size_t inBand_ = 0;
    int32_t written_ = 0;
};

}  // namespace

std::unique_ptr<PictureWriter> makePpmWriter(const WriterOutput& out, const PictureLayout& layout) {
    return std::make_unique<PpmWriter>(out, layout);
}

}  // namespace cdrpreview

#include "preview_header.h"

#include "header_analysis.h"
#include "stream_read.h"

// The drawing's start as the reader uses it:
//   +0..21   not examined
//   +22..25  "DISP"
//   +26..33  not examined
//   +34      the bitmap header, whose fields header_analysis.cpp lists

namespace cdr {
namespace {

bool findPreviewChunk(HostStream* stream, uint8_t* buffer) {
    return readExactly(stream, buffer, kDrawingStartBytes) && hasPreviewChunk(buffer);
}

// Reads the rest of the header after its first 18 bytes and works out where
// the pixel data begins. A core header, whole after the first 18 bytes, is
// refused here already when its bit count is not taken. False refuses.
bool locatePixelData(HostStream* stream, uint8_t* buffer, int32_t headerPos, HeaderFacts* first) {
    const int32_t size = takenHeaderSize(buffer);
    if (size == 0) return false;
    if (size != kCoreHeader && !readExactly(stream, buffer + kFirstHeaderBytes, size - kFirstHeaderBytes)) {
        return false;
    }
    const HeaderVerdict verdict = analyseHeader(buffer, headerPos, first);
    if (size == kCoreHeader && verdict == HeaderVerdict::FormNotTaken) return false;
    return first->bitsOffset <= INT32_MAX;
}

}  // namespace

bool readPreviewHeader(CDRsrc* src, HostStream* stream, SrcInfo* info) {
    uint8_t* buffer = src->buffer;
    if (!findPreviewChunk(stream, buffer)) return false;
    const int32_t headerPos = stream->tell(stream);
    if (headerPos < 0) return false;
    if (!readExactly(stream, buffer, kFirstHeaderBytes)) return false;

    HeaderFacts first{};
    if (!locatePixelData(stream, buffer, headerPos, &first)) return false;

    // The fields the rows need come from the header read again whole; the
    // pixel data stays where the first reading put it.
    if (stream->seek(stream, headerPos, 0) == 0) return false;
    if (!readExactly(stream, buffer, first.size)) return false;
    HeaderFacts h{};
    if (analyseHeader(buffer, headerPos, &h) != HeaderVerdict::Accepted || h.size != first.size) return false;

    info->pixelKind = h.form.pixelKind;
    src->headerPos = headerPos;
    src->bitsOffset = static_cast<int32_t>(first.bitsOffset);
    src->width = h.width;
    src->height = h.height;
    src->bitCount = h.bitCount;
    src->compression = static_cast<int32_t>(h.compression);
    src->paletteCount = h.form.paletteCount;
    src->paletteEntryBytes = h.paletteEntryBytes;
    src->rowBytes = h.form.rowBytes;
    src->stride = h.form.stride;
    return true;
}

}  // namespace cdr

#include "refusal_reason.h"

#include "preview/header_analysis.h"

namespace cdrpicture {
namespace {

std::string formName(int32_t bits, uint32_t compression) {
    static const char* const kNames[] = {"no compression", "RLE8", "RLE4", "bit fields", "JPEG", "PNG"};
    const std::string name = compression < 6 ? kNames[compression] : "compression " + std::to_string(compression);
    return std::to_string(bits) + " bits per pixel, " + name;
}

Refusal explainHeader(const uint8_t* header, int64_t got) {
    if (got < 4) return {CDRP_HEADER_CUT_SHORT, "the drawing ends before its preview's header"};
    const int32_t size = cdr::takenHeaderSize(header);
    if (size == 0) {
        const uint32_t stated = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
        return {CDRP_NOT_A_BITMAP,
                "its preview is not a bitmap the reader takes (a header of " + std::to_string(stated) + " bytes)"};
    }
    // The reader reads the first 18 bytes of every header form at once.
    if (got < size || got < cdr::kFirstHeaderBytes) {
        return {CDRP_HEADER_CUT_SHORT, "the drawing ends inside its preview's header"};
    }
    cdr::HeaderFacts h{};
    switch (cdr::analyseHeader(header, cdr::kDrawingStartBytes, &h)) {
        case cdr::HeaderVerdict::FormNotTaken:
            return {CDRP_FORM_NOT_TAKEN,
                    "the reader does not take its preview's form (" + formName(h.bitCount, h.compression) + ")"};
        case cdr::HeaderVerdict::TooWide: return tooWide(h.width, h.bitCount);
        default:
            return {CDRP_DAMAGED, "the drawing ends inside its preview's palette, or its preview's header is damaged"};
    }
}

}  // namespace

Refusal tooWide(int32_t width, int32_t bitCount) {
    return {CDRP_TOO_WIDE, "its preview is wider than the reader takes (" + std::to_string(width) + " pixels at " +
                               std::to_string(bitCount) + " bits per pixel)"};
}

Refusal explainRefusal(const uint8_t* start, int64_t count) {
    if (count < cdr::kDrawingStartBytes || !cdr::hasPreviewChunk(start)) {
        return {CDRP_NOT_A_DRAWING, "not a CDR drawing with a preview (no preview chunk where one belongs)"};
    }
    return explainHeader(start + cdr::kDrawingStartBytes, count - cdr::kDrawingStartBytes);
}

}  // namespace cdrpicture

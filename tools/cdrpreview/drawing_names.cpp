/*
 * Maps the picture library's compression and pixel kind codes to fixed words for the descriptions;
 * any other code gives "unknown", so callers get a printable string and never null.
 */
#include "drawing.h"

namespace cdrpreview {

const char* compressionName(int32_t compression) {
    switch (compression) {
        case CDRP_COMPRESSION_NONE: return "none";
        case CDRP_COMPRESSION_RLE8: return "RLE8";
        case CDRP_COMPRESSION_RLE4: return "RLE4";
        case CDRP_COMPRESSION_BITFIELDS: return "bit fields";
        default: return "unknown";
    }
}

const char* pixelKindName(int32_t pixelKind) {
    switch (pixelKind) {
        case CDRP_PIXELS_MONO_INDICES: return "1-bit indices";
        case CDRP_PIXELS_INDICES: return "palette indices";
        case CDRP_PIXELS_RGB: return "RGB";
        default: return "unknown";
    }
}

}  // namespace cdrpreview

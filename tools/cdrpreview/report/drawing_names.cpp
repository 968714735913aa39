/*
 * Maps the picture library's pixel kind codes to fixed English names, with "unknown" for any other
 * value.
 */
#include "drawing.h"

namespace cdrpreview {

const char* pixelKindName(int32_t pixelKind) {
    switch (pixelKind) {
        case CDRP_PIXELS_MONO_INDICES: return "1-bit indices";
        case CDRP_PIXELS_INDICES: return "palette indices";
        case CDRP_PIXELS_RGB: return "RGB";
        default: return "unknown";
    }
}

}  // namespace cdrpreview

// The picture object: a copy of the description and the row function.
#include "../preview/compression_codes.h"
#include "../preview/palette_entry.h"
#include "../rows/row_functions.h"
#include "../rows/row_state.h"
#include "../base/source.h"

namespace cdr {
namespace {

CDRobject* payloadOf(void* object) {
    return reinterpret_cast<CDRobject*>(static_cast<uint8_t*>(object) + CDR_OBJECT_PAYLOAD_OFFSET);
}

void copyDescription(const CDRsrc* src, const SrcInfo* info, CDRobject* p) {
    p->boundsLeft = info->boundsLeft;
    p->boundsTop = info->boundsTop;
    p->boundsRight = info->boundsRight;
    p->boundsBottom = info->boundsBottom;
    p->cornerX = info->boundsLeft;
    p->cornerY = info->boundsBottom;
    p->width = src->width;
    p->height = src->height;
    p->bitCount = src->bitCount;
    p->rowBytes = src->rowBytes;
    p->spare = 0;
    p->pixelKind = info->pixelKind;
}

bool firstEntryIsBlack(HostPalette* palette) {
    const uint8_t* entry = paletteEntry(palette, 0);
    return entry[0] == 0 && entry[1] == 0 && entry[2] == 0;
}

int32_t paddingToMultipleOf8(int32_t n) { return (8 - n % 8) % 8; }

// Widens a 1-bit picture to multiples of 8 pixels in both directions. The
// delivered row already covers the widened width.
void widenMonoPicture(CDRsrc* src, CDRobject* p) {
    src->fillByte = p->palette != nullptr && firstEntryIsBlack(p->palette) ? 0xFF : 0x00;
    const int32_t rows = paddingToMultipleOf8(p->height);
    if (p->height <= INT32_MAX - rows) {
        p->height += rows;
        src->padRowsLeft = rows;
        src->extraRows = rows;
    }
    const int32_t cols = paddingToMultipleOf8(p->width);
    p->width += cols;
    src->padCols = cols;
}

// For 24-bit and 5-6-5 rows the processor is asked once a picture which
// version of the row loops it runs; the picture keeps the row function of
// that version. Other rows do not use the loops.
RowFunction rowFunctionFor(int32_t compression, int32_t bitCount) {
    switch (compression) {
        case kRle8: return getRle8Row;
        case kRle4: return getRle4Row;
        case kBitFields: return rgb565RowFunction(processorKernelVersion());
        default: return rawRowFunction(bitCount == 24 ? processorKernelVersion() : KernelVersion::kPortable);
    }
}

}  // namespace
}  // namespace cdr

using namespace cdr;

extern "C" void* getCDRobject(CDRsrc* src) {
    HostServices* services = src->services;
    if (!rowsHeld(src)) return services->newObject(services, CDR_OBJECT_OTHER);
    startRows(src);
    void* object = services->newObject(services, CDR_OBJECT_PICTURE);
    if (object == nullptr) return nullptr;

    CDRobject* p = payloadOf(object);
    p->palette = nullptr;
    if (src->paletteCount > 0) {
        p->palette = services->sharePalette(services, src->palette);
        if (p->palette == nullptr) {
            services->releaseObject(services, object);
            return nullptr;
        }
    }
    const SrcInfo* info = src->head.info;
    p->src = src;
    copyDescription(src, info, p);

    clearRowCarry(src);
    const bool hasPixels = p->width > 0 && p->height > 0;
    if (info->padMono == 1 && p->bitCount == 1 && hasPixels) widenMonoPicture(src, p);

    p->getRow = rowFunctionFor(src->compression, src->bitCount);
    if (src->compression == kBitFields) p->bitCount = 24;
    return object;
}

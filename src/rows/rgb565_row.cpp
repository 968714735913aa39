#include <cstring>

#include "row_functions.h"
#include "row_state.h"
#include "word_access.h"

// Widening to 8 bits with truncation, v * 255 / 31 for 5 bits and
// v * 255 / 63 for 6, is done by a multiply and a shift that give exactly
// those values over each sample's whole range (the rows' tests check all
// 65536 pixels): (v * 1053) >> 7 for v < 32, (v * 259 + 3) >> 6 for v < 64.
// Every product stays below 2^16, so eight pixels go through 16-bit lanes
// at once.

namespace cdr {
namespace {

typedef uint16_t Lanes16 __attribute__((vector_size(16)));
typedef uint32_t Lanes32 __attribute__((vector_size(32)));
typedef uint64_t Lanes64 __attribute__((vector_size(32)));

// One pixel's red, green and blue, widened; red in the lowest byte.
inline uint32_t widened(uint32_t v) {
    const uint32_t red = ((v >> 11) * 1053) >> 7;
    const uint32_t green = (((v >> 5) & 63) * 259 + 3) >> 6;
    const uint32_t blue = ((v & 31) * 1053) >> 7;
    return red | green << 8 | blue << 16;
}

void widenPixel(const uint8_t* stored, uint8_t* pixel) {
    const uint32_t c = widened(stored[0] | static_cast<uint32_t>(stored[1]) << 8);
    pixel[0] = static_cast<uint8_t>(c);
    pixel[1] = static_cast<uint8_t>(c >> 8);
    pixel[2] = static_cast<uint8_t>(c >> 16);
}

// Eight stored pixels widened in 16-bit lanes, put together as 32-bit
// pixels, then two pixels a 64-bit lane packed into its low six bytes. Each
// lane is stored whole, six bytes on from the last, so its top two bytes are
// overwritten by the next: the 24 bytes need two more behind them in the row.
void widenEightPixels(const uint8_t* stored, uint8_t* out) {
    Lanes16 v;
    std::memcpy(&v, stored, sizeof v);
    const Lanes16 red = ((v >> 11) * 1053) >> 7;
    const Lanes16 green = (((v >> 5) & 63) * 259 + 3) >> 6;
    const Lanes16 blue = ((v & 31) * 1053) >> 7;
    const Lanes32 pixels = __builtin_convertvector(red | green << 8, Lanes32) |
                           __builtin_convertvector(blue, Lanes32) << 16;
    Lanes64 pairs;
    std::memcpy(&pairs, &pixels, sizeof pairs);
    const Lanes64 packed = (pairs & 0xFFFFFF) | (pairs >> 8 & 0xFFFFFF000000);
    uint64_t packedWords[4];  // two pixels each, in the low six bytes
    std::memcpy(packedWords, &packed, sizeof packedWords);
    for (int k = 0; k < 4; ++k) store64(out + 6 * k, packedWords[k]);
}

// Three bytes a pixel cover the whole delivered row; eight pixels a step
// while at least one pixel follows them.
void widenRow(const uint8_t* stored, uint8_t* dest, int32_t width) {
    int32_t i = 0;
    for (; i + 9 <= width; i += 8) widenEightPixels(stored + 2 * i, dest + 3 * i);
    for (; i < width; ++i) widenPixel(stored + 2 * i, dest + 3 * i);
}

}  // namespace

// Every pixel is taken as 5 bits of red, 6 of green and 5 of blue, whatever
// masks the header stores, and widened to 8 bits each with truncation.
int32_t getRgb565Row(CDRobject* picture, uint8_t* dest) {
    CDRsrc* src = picture->src;
    RowCall call;
    if (!beginRow(src, &call)) return -1;
    const uint8_t* stored = takeStoredRow(src, call, 2 * src->width);
    if (stored == nullptr) return -1;
    widenRow(stored, dest, src->width);
    return call.rowsAfter;
}

}  // namespace cdr

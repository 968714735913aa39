// The portable loops: baseline x86 (SSE2) and any other processor.
#include <cstring>

#include "row_kernels.h"
#include "word_access.h"

namespace cdr {
namespace {

// Eight stored pixels (blue, green, red each) in three words, as red,
// green, blue in three words. Byte k of the 24 takes byte k + 2, k or
// k - 2 as k % 3 is 0, 1 or 2; within a word that is a shift by 16 under
// a mask, plus the bytes that cross from the neighbouring word.
inline void swapEightPixels(const uint8_t* stored, uint8_t* out) {
    const uint64_t w0 = load64(stored);
    const uint64_t w1 = load64(stored + 8);
    const uint64_t w2 = load64(stored + 16);
    store64(out, (w0 & 0xFF0000FF0000FF00) | (w0 >> 16 & 0x00000000FF0000FF) | (w0 << 16 & 0x0000FF0000FF0000) |
                     (w1 << 48 & 0x00FF000000000000));
    store64(out + 8, (w1 & 0x0000FF0000FF0000) | (w1 >> 16 & 0x000000FF0000FF00) |
                         (w1 << 16 & 0x00FF0000FF000000) | (w0 >> 48 & 0xFF) | (w2 << 48 & 0xFF00000000000000));
    store64(out + 16, (w2 & 0x00FF0000FF0000FF) | (w2 >> 16 & 0x0000FF0000FF0000) |
                          (w2 << 16 & 0xFF0000FF00000000) | (w1 >> 48 & 0xFF00));
}

// Widening to 8 bits with truncation, v * 255 / 31 for 5 bits and
// v * 255 / 63 for 6, is done by a multiply and a shift that give exactly
// those values over each sample's whole range (the tests check all 65536
// pixels): (v * 1053) >> 7 for v < 32, (v * 259 + 3) >> 6 for v < 64.
// Every product stays below 2^16, so eight pixels go through 16-bit lanes
// at once.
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

}  // namespace

void swapBlueAndRedPortable(const uint8_t* stored, uint8_t* dest, int32_t width) {
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) swapEightPixels(stored + 3 * i, dest + 3 * i);
    for (; i < width; ++i) {
        dest[3 * i] = stored[3 * i + 2];
        dest[3 * i + 1] = stored[3 * i + 1];
        dest[3 * i + 2] = stored[3 * i];
    }
}

// Eight pixels a step while at least one pixel follows them, for the two
// bytes the step writes past its 24.
void widen565Portable(const uint8_t* stored, uint8_t* dest, int32_t width) {
    int32_t i = 0;
    for (; i + 9 <= width; i += 8) widenEightPixels(stored + 2 * i, dest + 3 * i);
    for (; i < width; ++i) {
        const uint32_t c = widened(stored[2 * i] | static_cast<uint32_t>(stored[2 * i + 1]) << 8);
        dest[3 * i] = static_cast<uint8_t>(c);
        dest[3 * i + 1] = static_cast<uint8_t>(c >> 8);
        dest[3 * i + 2] = static_cast<uint8_t>(c >> 16);
    }
}

}  // namespace cdr

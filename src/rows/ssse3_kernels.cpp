// The row loops with 16-byte byte shuffles (SSSE3). Only these functions
// are built for SSSE3; the rest of the module stays baseline code.

// Only x86 processors have these instructions; elsewhere the file is empty
// and row_kernels.h makes the names stand for the portable loops.
#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include "row_kernels.h"
#include "shuffle_masks.h"

#define CDR_SSSE3 __attribute__((target("ssse3")))

namespace cdr {
namespace {

CDR_SSSE3 inline __m128i lane(const uint8_t (&bytes)[16]) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

CDR_SSSE3 inline __m128i load16(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
CDR_SSSE3 inline void store16(uint8_t* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); }

// Four pixels swapped in a 16-byte load and store at byte at; the store's
// last four bytes are the next pixel's stored bytes, rewritten by whatever
// handles that pixel.
CDR_SSSE3 inline void swapFourPixels(const uint8_t* stored, uint8_t* dest, __m128i order) {
    store16(dest, _mm_shuffle_epi8(load16(stored), order));
}

}  // namespace

// Sixteen pixels a step as four overlapping blocks of four, then blocks of
// four while 16 bytes remain, then the portable loop.
CDR_SSSE3 void swapBlueAndRedSsse3(const uint8_t* stored, uint8_t* dest, int32_t width) {
    const __m128i order = lane(kSwapFourPixels);
    const int64_t bytes = 3 * int64_t{width};
    int64_t at = 0;
    for (; at + 52 <= bytes; at += 48) {
        swapFourPixels(stored + at, dest + at, order);
        swapFourPixels(stored + at + 12, dest + at + 12, order);
        swapFourPixels(stored + at + 24, dest + at + 24, order);
        swapFourPixels(stored + at + 36, dest + at + 36, order);
    }
    for (; at + 16 <= bytes; at += 12) swapFourPixels(stored + at, dest + at, order);
    const int32_t done = static_cast<int32_t>(at / 3);
    swapBlueAndRedPortable(stored + at, dest + at, width - done);
}

// Eight pixels a step: the same multiplies and shifts as the portable loop
// in 16-bit lanes, then red and green as byte pairs and blue shuffled into
// 24 delivered bytes.
CDR_SSSE3 void widen565Ssse3(const uint8_t* stored, uint8_t* dest, int32_t width) {
    const __m128i rgFirst = lane(kRedGreenFirst), bFirst = lane(kBlueFirst);
    const __m128i rgLast = lane(kRedGreenLast), bLast = lane(kBlueLast);
    const __m128i five = _mm_set1_epi16(31), six = _mm_set1_epi16(63);
    const __m128i by5 = _mm_set1_epi16(1053), by6 = _mm_set1_epi16(259), three = _mm_set1_epi16(3);
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) {
        const __m128i v = load16(stored + 2 * i);
        const __m128i red = _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(v, 11), by5), 7);
        const __m128i green =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 5), six), by6), three), 6);
        const __m128i blue = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(v, five), by5), 7);
        const __m128i rg = _mm_or_si128(red, _mm_slli_epi16(green, 8));
        uint8_t* out = dest + 3 * i;
        store16(out, _mm_or_si128(_mm_shuffle_epi8(rg, rgFirst), _mm_shuffle_epi8(blue, bFirst)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16),
                         _mm_or_si128(_mm_shuffle_epi8(rg, rgLast), _mm_shuffle_epi8(blue, bLast)));
    }
    widen565Portable(stored + 2 * i, dest + 3 * i, width - i);
}

}  // namespace cdr

#endif

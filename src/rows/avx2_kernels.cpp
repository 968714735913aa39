// The row loops with 32-byte lanes (AVX2). Only these functions are built
// for AVX2; the rest of the module stays baseline code.

// Only x86 processors have these instructions; elsewhere the file is empty
// and row_kernels.h makes the names stand for the portable loops.
#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include "row_kernels.h"
#include "shuffle_masks.h"

#define CDR_AVX2 __attribute__((target("avx2")))

namespace cdr {
namespace {

// The same 16-byte order in both halves of a 32-byte register.
CDR_AVX2 inline __m256i bothLanes(const uint8_t (&bytes)[16]) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)));
}

CDR_AVX2 inline __m256i load32(const uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

}  // namespace

// Eight pixels a step from one 32-byte load: its bytes 0-15 and 12-27 put
// in the two halves, each half's four pixels swapped, the two 12-byte
// results put side by side and stored whole (its last eight bytes are
// rewritten by the next step or the tail). Then the 16-byte loop.
CDR_AVX2 void swapBlueAndRedAvx2(const uint8_t* stored, uint8_t* dest, int32_t width) {
    const __m256i order = bothLanes(kSwapFourPixels);
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
    const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    const int64_t bytes = 3 * int64_t{width};
    int64_t at = 0;
    for (; at + 56 <= bytes; at += 48) {
        const __m256i a = _mm256_permutevar8x32_epi32(load32(stored + at), spread);
        const __m256i b = _mm256_permutevar8x32_epi32(load32(stored + at + 24), spread);
        const __m256i sa = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(a, order), gather);
        const __m256i sb = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(b, order), gather);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + at), sa);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + at + 24), sb);
    }
    const int32_t done = static_cast<int32_t>(at / 3);
    swapBlueAndRedSsse3(stored + at, dest + at, width - done);
}

// Sixteen pixels a step, as the 16-byte loop does eight: each half of the
// register gives 24 delivered bytes, stored as 16 and 8.
CDR_AVX2 void widen565Avx2(const uint8_t* stored, uint8_t* dest, int32_t width) {
    const __m256i rgFirst = bothLanes(kRedGreenFirst), bFirst = bothLanes(kBlueFirst);
    const __m256i rgLast = bothLanes(kRedGreenLast), bLast = bothLanes(kBlueLast);
    const __m256i five = _mm256_set1_epi16(31), six = _mm256_set1_epi16(63);
    const __m256i by5 = _mm256_set1_epi16(1053), by6 = _mm256_set1_epi16(259), three = _mm256_set1_epi16(3);
    int32_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const __m256i v = load32(stored + 2 * i);
        const __m256i red = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(v, 11), by5), 7);
        const __m256i green = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(v, 5), six), by6), three), 6);
        const __m256i blue = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(v, five), by5), 7);
        const __m256i rg = _mm256_or_si256(red, _mm256_slli_epi16(green, 8));
        const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(rg, rgFirst), _mm256_shuffle_epi8(blue, bFirst));
        const __m256i last = _mm256_or_si256(_mm256_shuffle_epi8(rg, rgLast), _mm256_shuffle_epi8(blue, bLast));
        uint8_t* out = dest + 3 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(last));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(first, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(last, 1));
    }
    widen565Ssse3(stored + 2 * i, dest + 3 * i, width - i);
}

}  // namespace cdr

#endif

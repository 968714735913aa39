#include "row_functions.h"
#include "row_progress.h"
#include "word_access.h"

namespace cdr {
namespace {

// Every value a sample of bits bits can take, widened to 8 bits with
// truncation: v * 255 / (2^bits - 1).
template <int bits>
struct Widening {
    uint8_t of[1 << bits];
    constexpr Widening() : of() {
        constexpr int max = (1 << bits) - 1;
        for (int v = 0; v <= max; ++v) of[v] = static_cast<uint8_t>(v * 255 / max);
    }
};

constexpr Widening<5> kWiden5;
constexpr Widening<6> kWiden6;

// What each stored byte gives a pixel. The high byte holds red's 5 bits and
// green's top 3, the low byte green's low 3 and blue's 5. Red and blue come
// out widened, in bytes 0 and 2; green's 6 bits are put together in byte 3,
// to be widened by one more look-up.
struct ByteParts {
    uint32_t high[256];
    uint32_t low[256];
    constexpr ByteParts() : high(), low() {
        for (uint32_t b = 0; b < 256; ++b) {
            high[b] = kWiden5.of[b >> 3] | (b & 7) << 27;
            low[b] = static_cast<uint32_t>(kWiden5.of[b & 31]) << 16 | (b >> 5) << 24;
        }
    }
};

constexpr ByteParts kParts;

// One pixel's red, green and blue, widened; red in the lowest byte.
inline uint32_t widened(uint8_t low, uint8_t high) {
    const uint32_t parts = kParts.high[high] | kParts.low[low];
    return (parts & 0xFF00FF) | static_cast<uint32_t>(kWiden6.of[parts >> 24]) << 8;
}

void widenPixel(const uint8_t* stored, uint8_t* pixel) {
    const uint32_t c = widened(stored[0], stored[1]);
    pixel[0] = static_cast<uint8_t>(c);
    pixel[1] = static_cast<uint8_t>(c >> 8);
    pixel[2] = static_cast<uint8_t>(c >> 16);
}

// Three bytes a pixel cover the whole delivered row. Eight pixels a step:
// sixteen stored bytes become twenty-four delivered ones, as three words.
void widenRow(const uint8_t* stored, uint8_t* dest, int32_t width) {
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) {
        const uint8_t* in = stored + 2 * i;
        uint64_t c[8];
        for (int k = 0; k < 8; ++k) c[k] = widened(in[2 * k], in[2 * k + 1]);
        uint8_t* out = dest + 3 * i;
        store64(out, c[0] | c[1] << 24 | c[2] << 48);
        store64(out + 8, c[2] >> 16 | c[3] << 8 | c[4] << 32 | c[5] << 56);
        store64(out + 16, c[5] >> 8 | c[6] << 16 | c[7] << 40);
    }
    for (; i < width; ++i) widenPixel(stored + 2 * i, dest + 3 * i);
}

}  // namespace

// Every pixel is taken as 5 bits of red, 6 of green and 5 of blue, whatever
// masks the header stores, and widened to 8 bits each with truncation.
int32_t getRgb565Row(CDRobject* picture, uint8_t* dest) {
    CDRsrc* src = picture->src;
    if (!rowCallsAllowed(src) || src->row >= src->height) return -1;
    const int32_t result = src->height - src->row - 1;
    src->row += 1;

    const uint8_t* stored = takeStoredRow(src, 2 * src->width);
    if (stored == nullptr) return -1;
    widenRow(stored, dest, src->width);
    return result;
}

}  // namespace cdr

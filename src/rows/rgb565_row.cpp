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

// One pixel's red, green and blue, widened; red in the lowest byte.
inline uint32_t widened(uint32_t v) {
    return kWiden5.of[(v >> 11) & 31] | static_cast<uint32_t>(kWiden6.of[(v >> 5) & 63]) << 8 |
           static_cast<uint32_t>(kWiden5.of[v & 31]) << 16;
}

void widenPixel(const uint8_t* stored, uint8_t* pixel) {
    const uint32_t c = widened(stored[0] | static_cast<uint32_t>(stored[1]) << 8);
    pixel[0] = static_cast<uint8_t>(c);
    pixel[1] = static_cast<uint8_t>(c >> 8);
    pixel[2] = static_cast<uint8_t>(c >> 16);
}

// Three bytes a pixel cover the whole delivered row. Eight pixels a step:
// sixteen stored bytes become twenty-four delivered ones, as three words.
void widenRow(const uint8_t* stored, uint8_t* dest, int32_t width) {
    int32_t i = 0;
    for (; i + 8 <= width; i += 8) {
        const uint64_t a = load64(stored + 2 * i);
        const uint64_t b = load64(stored + 2 * i + 8);
        uint64_t c[8];
        for (int k = 0; k < 4; ++k) {
            c[k] = widened(static_cast<uint32_t>(a >> (16 * k)) & 0xFFFF);
            c[4 + k] = widened(static_cast<uint32_t>(b >> (16 * k)) & 0xFFFF);
        }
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

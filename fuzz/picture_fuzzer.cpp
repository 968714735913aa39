// Fuzz target for the picture library: the input is a drawing, opened from
// memory and from a read function that gives a few bytes at a time and
// cannot seek. Both ways must agree on the outcome and, when there is a
// picture, on every pixel, whole and in bands; scaling must not fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cdrpicture.h"

namespace {

struct Trickle {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    static int64_t read(void* user, void* dest, size_t count) {
        auto* t = static_cast<Trickle*>(user);
        size_t n = std::min(count, t->size - t->at);
        n = std::min<size_t>(n, 1 + t->at % 61);  // short reads of changing length
        std::memcpy(dest, t->data + t->at, n);
        t->at += n;
        return static_cast<int64_t>(n);
    }
};

void check(bool condition) {
    if (!condition) std::abort();
}

// Pictures above this are described but not read whole: the fuzzer keeps to
// small memory.
constexpr size_t kMostBytes = 1 << 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cdrp_error memoryError{}, trickleError{};
    cdrp_drawing* fromMemory = cdrp_open_memory(data, size, nullptr, &memoryError);
    Trickle trickle{data, size};
    const cdrp_callbacks callbacks{&trickle, Trickle::read, nullptr};
    cdrp_drawing* fromTrickle = cdrp_open_callbacks(&callbacks, nullptr, &trickleError);
    check((fromMemory == nullptr) == (fromTrickle == nullptr));
    check(memoryError.status == trickleError.status);
    check(std::strcmp(memoryError.message, trickleError.message) == 0);
    if (fromMemory == nullptr) return 0;

    const cdrp_description* p = cdrp_describe(fromMemory);
    const size_t stride = cdrp_row_bytes(fromMemory, CDRP_FORM_RGBA8);
    if (stride > 0 && stride * static_cast<size_t>(p->height) <= kMostBytes) {
        const size_t bytes = stride * static_cast<size_t>(p->height);
        std::vector<uint8_t> whole(bytes), banded(bytes, 0), band(stride * 5);
        cdrp_error e1{}, e2{};
        const int s1 = cdrp_read_picture(fromMemory, CDRP_FORM_RGBA8, whole.data(), stride, &e1);
        cdrp_band b{};
        int r = 0;
        while ((r = cdrp_read_band(fromTrickle, CDRP_FORM_RGBA8, band.data(), stride, 5, &b, &e2)) == 1) {
            std::memcpy(banded.data() + stride * static_cast<size_t>(b.top), band.data(), stride * static_cast<size_t>(b.rows));
        }
        check(r == 0 || s1 >= CDRP_NOT_A_DRAWING);
        check(e1.status == e2.status && e1.rows_arrived == e2.rows_arrived);
        if (s1 < CDRP_NOT_A_DRAWING) check(whole == banded);

        int32_t w = 0, h = 0;
        cdrp_fit_within(p->width, p->height, 16, &w, &h);
        std::vector<uint8_t> small(3 * static_cast<size_t>(w) * static_cast<size_t>(h));
        cdrp_error e3{};
        const int s3 = cdrp_read_scaled(fromMemory, CDRP_FORM_RGB8, w, h, small.data(), 3 * static_cast<size_t>(w), &e3);
        check(s3 == s1);
    }
    cdrp_close(fromMemory);
    cdrp_close(fromTrickle);
    return 0;
}

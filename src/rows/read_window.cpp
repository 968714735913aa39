#include "read_window.h"

#include <cstring>

#include "window_sizes.h"

namespace cdr {
namespace {

// Bytes a read placed, as the window takes them: a negative count is none,
// and no count runs past what was asked.
int32_t placedBytes(int32_t returned, int32_t asked) {
    if (returned < 0) return 0;
    return returned > asked ? asked : returned;
}

int32_t readInto(CDRsrc* src, int32_t at, int32_t count) {
    HostStream* stream = src->head.stream;
    return placedBytes(stream->read(stream, src->buffer + at, count), count);
}

void resetWindow(CDRsrc* src, int32_t count) {
    src->windowCount = count;
    src->cur = src->buffer;
    src->end = src->buffer + count;
}

}  // namespace

void refillWindow(CDRsrc* src) {
    if (src->cur > src->end) src->cur = src->end;
    const int32_t kept = windowBytesLeft(src);
    std::memmove(src->buffer, src->cur, static_cast<size_t>(kept));
    resetWindow(src, kept + readInto(src, kept, kWindowFillBytes - kept));
}

bool fillWindowTo(CDRsrc* src, int32_t k) {
    while (windowBytesLeft(src) < k) {
        const int32_t before = windowBytesLeft(src);
        refillWindow(src);
        if (windowBytesLeft(src) == before) return false;
    }
    return true;
}

void restartWindow(CDRsrc* src) { resetWindow(src, readInto(src, 0, kWindowFillBytes)); }

}  // namespace cdr

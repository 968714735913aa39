// The read window: stored pixel data held in the source's storage, refilled
// from the stream as the row functions use it up.
#pragma once

#include "../base/source.h"

namespace cdr {

// Moves the undecoded bytes to the start of the storage and makes one read
// for the room behind them.
void refillWindow(CDRsrc* src);

// Refills until the window holds k bytes or a refill adds nothing (the data
// has ended). A short read is not the end of the data.
bool fillWindowTo(CDRsrc* src, int32_t k);

inline int32_t windowBytesLeft(const CDRsrc* src) {
    return static_cast<int32_t>(src->end - src->cur);
}

// Makes sure the next k bytes (k at most one fill) are in the window.
inline bool need(CDRsrc* src, int32_t k) {
    return windowBytesLeft(src) >= k || fillWindowTo(src, k);
}

// Empties the window and makes one read of a whole fill into it, from the
// stream's position.
void restartWindow(CDRsrc* src);

}  // namespace cdr

// The read window: stored pixel data held in the source's storage, refilled
// from the stream as the row functions use it up.
#pragma once

#include "../reader/source.h"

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

}  // namespace cdr

// Sets the window at the first stored row; mode 1 is the only mode. The
// source's head carries it as its rewind entry, so it has the head's C
// calling convention; like everything but the three entry points it stays
// hidden, not exported.
extern "C" int32_t rewindCDRsrc(CDRsrc* src, int32_t mode);

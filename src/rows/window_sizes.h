// The read window's sizes.
//
// The storage is asked of the host once per open, 20,992 bytes; the host
// sees that size (the Windows harness checks the allocation). A fill reads
// at most 20,480 bytes (20 KiB), after moving the undecoded bytes to the
// storage's start, so the window never holds more than that and the last
// 512 bytes of the storage are never filled; nothing reads them either, as
// every read of the window is bounded by need(). A whole stored row must
// fit one fill, which makes the fill size the longest uncompressed row the
// reader takes. Before the first fill the open uses the same storage for
// the drawing's start, the bitmap header and the stored palette (at most
// 1,024 bytes).
#pragma once

#include <cstdint>

namespace cdr {

inline constexpr uint32_t kWindowStorageBytes = 20992;
inline constexpr int32_t kWindowFillBytes = 20480;

}  // namespace cdr

// Byte offsets of the records the module and the conversion host share, on
// the 32-bit platform (4-byte pointers), and plain access to them. The
// harness builds every record as raw bytes from this table alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Fixes where fields sit in the shared records and copies values in and out by byte offset, so no
// C++ struct with its own padding stands between the two sides. A record is a plain byte block:
// callers pass its start and one of the constants to wordAt, putWord, doubleAt, pointerAt or
// putPointer. None of these checks the offset against the record's size, so a constant must be
// used only with the record it is listed under. Pointer slots are 4 bytes wide, which is why the
// build stops on any other pointer size.
static_assert(sizeof(void*) == 4, "the record layout is that of the 32-bit host");

namespace layout {

// HostStream
inline constexpr size_t kStreamStartHook = 32;
inline constexpr size_t kStreamRead = 36;
inline constexpr size_t kStreamSeek = 44;
inline constexpr size_t kStreamTell = 48;
inline constexpr size_t kStreamEndHook = 52;
inline constexpr size_t kStreamBytes = 64;

// HostServices
inline constexpr size_t kAlloc = 16;
inline constexpr size_t kAllocZeroed = 20;
inline constexpr size_t kRelease = 28;
inline constexpr size_t kNewObject = 36;
inline constexpr size_t kReleaseObject = 40;
inline constexpr size_t kNewPalette = 72;
inline constexpr size_t kSharePalette = 76;
inline constexpr size_t kReleasePalette = 80;
inline constexpr size_t kServicesBytes = 96;

// SrcInfo
inline constexpr size_t kFormatCode = 8;
inline constexpr size_t kPadMono = 12;
inline constexpr size_t kSourceKind = 16;
// The two sizes take 8 bytes each, unlike the 4-byte words around them: width fills bytes 24 to 31
// and height 32 to 39.
inline constexpr size_t kWidthInches = 24;
inline constexpr size_t kHeightInches = 32;
inline constexpr size_t kBoundsLeft = 56;
inline constexpr size_t kBoundsTop = 60;
inline constexpr size_t kBoundsRight = 64;
inline constexpr size_t kBoundsBottom = 68;
inline constexpr size_t kPixelKind = 88;
inline constexpr size_t kSourceFlag = 96;
inline constexpr size_t kInfoServices = 120;
inline constexpr size_t kHostWord = 124;
inline constexpr size_t kInfoBytes = 128;

// Head of the source record
inline constexpr size_t kTag = 0;
inline constexpr size_t kHeadStream = 4;
inline constexpr size_t kHeadInfo = 8;
inline constexpr size_t kHeadGetObject = 12;
inline constexpr size_t kHeadShutDown = 16;
inline constexpr size_t kHeadRewind = 20;
inline constexpr size_t kHeadReserved0 = 24;
inline constexpr size_t kHeadReserved1 = 28;
inline constexpr int32_t kLiveTag = 4526;

// Objects: a 16-byte head, then the picture payload
inline constexpr size_t kObjectHeadBytes = 16;
// Payload offsets count from the end of the object head, so kPayloadBitCount is byte 16 + 32 = 48
// of the block that newObjectOp returns.
inline constexpr size_t kPayloadBoundsLeft = 0;
inline constexpr size_t kPayloadBoundsTop = 4;
inline constexpr size_t kPayloadBoundsRight = 8;
inline constexpr size_t kPayloadBoundsBottom = 12;
inline constexpr size_t kPayloadCornerX = 16;
inline constexpr size_t kPayloadCornerY = 20;
inline constexpr size_t kPayloadWidth = 24;
inline constexpr size_t kPayloadHeight = 28;
inline constexpr size_t kPayloadBitCount = 32;
inline constexpr size_t kPayloadRowBytes = 36;
inline constexpr size_t kPayloadSpare = 40;
inline constexpr size_t kPayloadPixelKind = 44;
inline constexpr size_t kPayloadPalette = 48;
// The host checks that the module leaves this word alone, although the payload fields on both
// sides of it may be written.
inline constexpr size_t kPayloadHostWord = 52;
inline constexpr size_t kPayloadGetRow = 56;
inline constexpr size_t kPayloadSrc = 60;
inline constexpr size_t kPayloadBytes = 64;
inline constexpr int32_t kPictureKind = 22;
inline constexpr int32_t kOtherKind = 1;

// Palettes: a 4-byte head, then red, green, blue per entry
inline constexpr size_t kPaletteEntries = 4;
// Entry i starts at 4 + 3 * i, so entry 2 has its red at byte 10, and 256 entries make a block of
// 772 bytes.
inline constexpr size_t kPaletteEntryBytes = 3;

// Copying the bytes avoids the alignment and aliasing rules that a cast to int32_t* would have to
// meet. The value is in the machine's own byte order.
inline int32_t wordAt(const void* record, size_t offset) {
    int32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}
inline void putWord(void* record, size_t offset, int32_t value) {
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof value);
}
inline double doubleAt(const void* record, size_t offset) {
    double value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}
// Data and function pointers alike are 4-byte words here.
template <typename T>
T pointerAt(const void* record, size_t offset) {
    T value;
    static_assert(sizeof(T) == 4);
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}
template <typename T>
void putPointer(void* record, size_t offset, T value) {
    // A wider T would spill into the next slot, so it is refused at compile time.
    static_assert(sizeof(T) == 4);
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof value);
}

}  // namespace layout

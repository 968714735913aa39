// The host operations the reader calls, named so a test can count them or
// make one of them fail.
#pragma once

namespace cdrtesthost {

enum class Op {
    Alloc,
    AllocZeroed,
    Release,
    NewObject,
    ReleaseObject,
    NewPalette,
    SharePalette,
    ReleasePalette,
    StartHook,
    Read,
    Seek,
    Tell,
    EndHook,
};
inline constexpr int kOpCount = 13;

const char* opName(Op op);

// How a failed read fails.
enum class ReadFault {
    Zero,      // places nothing, returns 0
    Short,     // places half of what was asked (at least one byte fewer)
    Negative,  // places nothing, returns -1
    Overstated,  // places what it has, returns more than was asked
};

}  // namespace cdrtesthost

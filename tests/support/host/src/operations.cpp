/*
 * Turns an operation code into a string literal, which callers can keep without copying or
 * freeing.
 */
#include "cdrtesthost/operations.h"

namespace cdrtesthost {

const char* opName(Op op) {
    switch (op) {
        case Op::Alloc: return "alloc";
        case Op::AllocZeroed: return "allocZeroed";
        case Op::Release: return "release";
        case Op::NewObject: return "newObject";
        case Op::ReleaseObject: return "releaseObject";
        case Op::NewPalette: return "newPalette";
        case Op::SharePalette: return "sharePalette";
        case Op::ReleasePalette: return "releasePalette";
        case Op::StartHook: return "startHook";
        case Op::Read: return "read";
        case Op::Seek: return "seek";
        case Op::Tell: return "tell";
        case Op::EndHook: return "endHook";
    }
    // Reached by a value matching no case; leaving out a default label lets compilers warn about
    // an enumerator without a name.
    return "?";
}

}  // namespace cdrtesthost

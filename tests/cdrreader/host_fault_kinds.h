// The host calls the reader makes that can fail, and how each fails: a null
// block, object or palette; a zero, short or negative read; a failing seek
// or tell; a start hook that says no.
#pragma once

#include "cdrtesthost/services.h"
#include "cdrtesthost/stream.h"

namespace cdrtest {

struct HostFault {
    const char* name;
    bool onStream;
    cdrtesthost::Op op;
    cdrtesthost::ReadFault readFault;
};

inline constexpr HostFault kHostFaults[] = {
    {"NullBlock", false, cdrtesthost::Op::Alloc, cdrtesthost::ReadFault::Zero},
    {"NullZeroedBlock", false, cdrtesthost::Op::AllocZeroed, cdrtesthost::ReadFault::Zero},
    {"NullObject", false, cdrtesthost::Op::NewObject, cdrtesthost::ReadFault::Zero},
    {"NullPalette", false, cdrtesthost::Op::NewPalette, cdrtesthost::ReadFault::Zero},
    {"NullPaletteHandle", false, cdrtesthost::Op::SharePalette, cdrtesthost::ReadFault::Zero},
    {"StartHookSaysNo", true, cdrtesthost::Op::StartHook, cdrtesthost::ReadFault::Zero},
    {"SeekFails", true, cdrtesthost::Op::Seek, cdrtesthost::ReadFault::Zero},
    {"TellFails", true, cdrtesthost::Op::Tell, cdrtesthost::ReadFault::Zero},
    {"ZeroRead", true, cdrtesthost::Op::Read, cdrtesthost::ReadFault::Zero},
    {"ShortRead", true, cdrtesthost::Op::Read, cdrtesthost::ReadFault::Short},
    {"NegativeRead", true, cdrtesthost::Op::Read, cdrtesthost::ReadFault::Negative},
};

// Makes the nth call of fault's operation fail.
inline void injectFault(const HostFault& fault, int nth, cdrtesthost::MemoryStream& stream, cdrtesthost::Services& services) {
    if (fault.onStream) {
        stream.failCall(fault.op, nth, fault.readFault);
    } else {
        services.failCall(fault.op, nth);
    }
}

inline int callsMade(const HostFault& fault, const cdrtesthost::MemoryStream& stream, const cdrtesthost::Services& services) {
    return fault.onStream ? stream.calls(fault.op) : services.calls(fault.op);
}

}  // namespace cdrtest

// The host calls the reader makes that can fail, and how each fails: a null
// block, object or palette; a zero, short or negative read; a failing seek
// or tell; a start hook that says no.
#pragma once

#include "cdrhost/services.h"
#include "cdrhost/stream.h"

namespace cdrtest {

struct HostFault {
    const char* name;
    bool onStream;
    cdrhost::Op op;
    cdrhost::ReadFault readFault;
};

inline constexpr HostFault kHostFaults[] = {
    {"NullBlock", false, cdrhost::Op::Alloc, cdrhost::ReadFault::Zero},
    {"NullZeroedBlock", false, cdrhost::Op::AllocZeroed, cdrhost::ReadFault::Zero},
    {"NullObject", false, cdrhost::Op::NewObject, cdrhost::ReadFault::Zero},
    {"NullPalette", false, cdrhost::Op::NewPalette, cdrhost::ReadFault::Zero},
    {"NullPaletteHandle", false, cdrhost::Op::SharePalette, cdrhost::ReadFault::Zero},
    {"StartHookSaysNo", true, cdrhost::Op::StartHook, cdrhost::ReadFault::Zero},
    {"SeekFails", true, cdrhost::Op::Seek, cdrhost::ReadFault::Zero},
    {"TellFails", true, cdrhost::Op::Tell, cdrhost::ReadFault::Zero},
    {"ZeroRead", true, cdrhost::Op::Read, cdrhost::ReadFault::Zero},
    {"ShortRead", true, cdrhost::Op::Read, cdrhost::ReadFault::Short},
    {"NegativeRead", true, cdrhost::Op::Read, cdrhost::ReadFault::Negative},
};

// Makes the nth call of fault's operation fail.
inline void injectFault(const HostFault& fault, int nth, cdrhost::Stream& stream, cdrhost::Services& services) {
    if (fault.onStream) {
        stream.failCall(fault.op, nth, fault.readFault);
    } else {
        services.failCall(fault.op, nth);
    }
}

inline int callsMade(const HostFault& fault, const cdrhost::Stream& stream, const cdrhost::Services& services) {
    return fault.onStream ? stream.calls(fault.op) : services.calls(fault.op);
}

}  // namespace cdrtest

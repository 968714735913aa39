/*
 * A stream over memory whose calls can be made to fail on demand. Each call is counted per
 * operation before anything else, and a fault set for that operation and count replaces or
 * distorts the base class's answer.
 */
#include "cdrtesthost/stream.h"

namespace cdrtesthost {

void MemoryStream::setHooks(bool startHook, bool endHook) {
    HostStream& r = *record();
    // The hooks are saved before the record's fields are first cleared, so a later call can
    // restore them.
    if (hooks_.startHook == nullptr) hooks_ = r;
    r.startHook = startHook ? hooks_.startHook : nullptr;
    r.endHook = endHook ? hooks_.endHook : nullptr;
}

const MemoryStream::Fault* MemoryStream::countCall(Op op) {
    const int n = ++calls_[static_cast<int>(op)];
    for (const Fault& fault : faults_) {
        if (fault.op == op && fault.nth == n) return &fault;
    }
    return nullptr;
}

int32_t MemoryStream::startHook() { return countCall(Op::StartHook) != nullptr ? 0 : 1; }

int32_t MemoryStream::read(void* dest, int32_t count) {
    const Fault* fault = countCall(Op::Read);
    readRequests_.push_back(count);
    if (count <= 0) return 0;
    if (fault != nullptr) {
        if (fault->kind == ReadFault::Zero) return 0;
        if (fault->kind == ReadFault::Negative) return -1;
        if (fault->kind == ReadFault::Overstated) {
            readBytes(dest, count);
            // Claims more than was asked for, while at most count bytes were placed.
            return count + 4096;
        }
        // The remaining fault is a short read: 5 becomes 2, and 1 becomes 0.
        count = count / 2;
        if (count == 0) return 0;
    }
    if (maxRead_ > 0 && count > maxRead_) count = maxRead_;
    const int32_t placed = readBytes(dest, count);
    if (placed > 0) bytesRead_ += placed;
    return placed;
}

int32_t MemoryStream::seek(int32_t pos, int32_t origin) {
    if (countCall(Op::Seek) != nullptr) return 0;
    return cdrhost::MemoryStream::seek(pos, origin);
}

int32_t MemoryStream::tell() {
    if (countCall(Op::Tell) != nullptr) return -1;
    return cdrhost::MemoryStream::tell();
}

}  // namespace cdrtesthost

// The test host's stream: bytes in memory, as the product host's memory
// stream, with every call counted and any call made to fail or fall short.
#pragma once

#include <cstdint>
#include <vector>

#include "cdrhost/stream.h"
#include "cdrtesthost/operations.h"

namespace cdrtesthost {

class MemoryStream : public cdrhost::MemoryStream {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes) : cdrhost::MemoryStream(std::move(bytes)) {}

    // Caps every read at maxBytes (0: no cap), as a pipe or slow source would.
    void setMaxRead(int32_t maxBytes) { maxRead_ = maxBytes; }
    // Leaves the optional hook slots empty.
    void setHooks(bool startHook, bool endHook);
    // Makes the nth call (from 1) of op fail: StartHook returns 0, Seek
    // returns 0, Tell returns -1, Read as kind says.
    void failCall(Op op, int nth, ReadFault kind = ReadFault::Zero) { faults_.push_back({op, nth, kind}); }
    int calls(Op op) const { return calls_[static_cast<int>(op)]; }
    int64_t bytesRead() const { return bytesRead_; }
    // The byte count of every read call, in order.
    const std::vector<int32_t>& readRequests() const { return readRequests_; }

protected:
    int32_t startHook() override;
    int32_t read(void* dest, int32_t count) override;
    int32_t seek(int32_t pos, int32_t origin) override;
    int32_t tell() override;
    void endHook() override { countCall(Op::EndHook); }

private:
    struct Fault {
        Op op;
        int nth;
        ReadFault kind;
    };
    // Counts a call of op; the fault that applies to it, if any.
    const Fault* countCall(Op op);

    int32_t maxRead_ = 0;
    int calls_[kOpCount] = {};
    std::vector<Fault> faults_;
    int64_t bytesRead_ = 0;
    std::vector<int32_t> readRequests_;
    HostStream hooks_{};  // the hook slots as the base stream set them
};

}  // namespace cdrtesthost

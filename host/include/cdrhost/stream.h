// Host streams: the HostStream record over memory or a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cdrreader.h"
#include "operations.h"

namespace cdrhost {

class Stream {
public:
    Stream();
    virtual ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    HostStream* record() { return &record_.stream; }

    // Caps every read at maxBytes (0: no cap), as a pipe or slow source would.
    void setMaxRead(int32_t maxBytes) { maxRead_ = maxBytes; }
    // Leaves the optional hook slots empty.
    void setHooks(bool startHook, bool endHook);
    // Makes the nth call (from 1) of op fail: StartHook returns 0, Seek
    // returns 0, Tell returns -1, Read as kind says.
    void failCall(Op op, int nth, ReadFault kind = ReadFault::Zero);
    int calls(Op op) const { return calls_[static_cast<int>(op)]; }
    int64_t bytesRead() const { return bytesRead_; }
    // The byte count of every read call, in order.
    const std::vector<int32_t>& readRequests() const { return readRequests_; }

protected:
    virtual int32_t readBytes(void* dest, int32_t count) = 0;
    virtual bool seekTo(int64_t position) = 0;
    virtual int64_t position() const = 0;

private:
    struct Record {
        HostStream stream;
        Stream* self;
    };
    struct Fault {
        Op op;
        int nth;
        ReadFault kind;
    };

    static Stream* owner(HostStream* stream);
    static int32_t startHookOp(HostStream* stream);
    static int32_t readOp(HostStream* stream, void* dest, int32_t count);
    static int32_t seekOp(HostStream* stream, int32_t pos, int32_t origin);
    static int32_t tellOp(HostStream* stream);
    static int32_t endHookOp(HostStream* stream);
    // Counts a call of op; the fault that applies to it, if any.
    const Fault* countCall(Op op);

    Record record_{};
    int32_t maxRead_ = 0;
    int calls_[kOpCount] = {};
    std::vector<Fault> faults_;
    int64_t bytesRead_ = 0;
    std::vector<int32_t> readRequests_;
};

class MemoryStream : public Stream {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes);
    const std::vector<uint8_t>& bytes() const { return bytes_; }

protected:
    int32_t readBytes(void* dest, int32_t count) override;
    bool seekTo(int64_t position) override;
    int64_t position() const override { return position_; }

private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

class FileStream : public Stream {
public:
    // Opens path for reading; null with a reason in *error when it cannot.
    static std::unique_ptr<FileStream> open(const std::string& path, std::string* error);
    // Reads from an already open file, which the stream then owns.
    explicit FileStream(std::FILE* file);
    ~FileStream() override;

protected:
    int32_t readBytes(void* dest, int32_t count) override;
    bool seekTo(int64_t position) override;
    int64_t position() const override;

private:
    std::FILE* file_;
};

}  // namespace cdrhost

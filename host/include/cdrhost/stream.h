// Host streams: the HostStream record over memory or a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cdrreader.h"

namespace cdrhost {

class Stream {
public:
    Stream();
    virtual ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    HostStream* record() { return &record_.stream; }

    // What the reader cannot be told: an operation of this stream threw.
    // The reader was given a failure (no bytes, a failed seek or open)
    // instead, since nothing may be thrown through it.
    bool outOfMemory() const { return outOfMemory_; }
    bool threw() const { return threw_; }

protected:
    // The record's operations as the reader calls them; a stream can
    // override one to watch or change it.
    virtual int32_t startHook() { return 1; }
    virtual int32_t read(void* dest, int32_t count);
    virtual int32_t seek(int32_t pos, int32_t origin);
    virtual int32_t tell();
    virtual void endHook() {}

    virtual int32_t readBytes(void* dest, int32_t count) = 0;
    virtual bool seekTo(int64_t position) = 0;
    virtual int64_t position() const = 0;

private:
    struct Record {
        HostStream stream;
        Stream* self;
    };

    static Stream* owner(HostStream* stream);
    static int32_t startHookOp(HostStream* stream);
    static int32_t readOp(HostStream* stream, void* dest, int32_t count);
    static int32_t seekOp(HostStream* stream, int32_t pos, int32_t origin);
    static int32_t tellOp(HostStream* stream);
    static int32_t endHookOp(HostStream* stream);
    // Runs an operation for the reader, turning what it throws into
    // failed: the flags above say which it was.
    template <typename Operation>
    static int32_t guarded(HostStream* stream, int32_t failed, Operation operation);

    Record record_{};
    bool outOfMemory_ = false;
    bool threw_ = false;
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

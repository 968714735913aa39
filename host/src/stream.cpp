/*
 * Lets the reader take its bytes from a C++ stream through a record of plain functions. Each call
 * finds its Stream through the record and runs inside guarded(), which turns an exception into a
 * return value and a flag. The base class checks counts, origins and ranges, then leaves the work
 * to a source in memory or a file, so the sources see only requests that passed those checks.
 */
#include "cdrhost/stream.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace cdrhost {

Stream::Stream() {
    record_.self = this;
    record_.stream.startHook = startHookOp;
    record_.stream.read = readOp;
    record_.stream.seek = seekOp;
    record_.stream.tell = tellOp;
    record_.stream.endHook = endHookOp;
}

Stream::~Stream() = default;

Stream* Stream::owner(HostStream* stream) {
    return reinterpret_cast<Record*>(stream)->self;
}

// Runs one operation with no exception leaving it: the caller gets the given failure value, and
// the flag set tells a lack of memory from any other throw.
template <typename Operation>
int32_t Stream::guarded(HostStream* stream, int32_t failed, Operation operation) {
    Stream* self = owner(stream);
    try {
        return operation(self);
    } catch (const std::bad_alloc&) {
        self->outOfMemory_ = true;
    } catch (...) {
        self->threw_ = true;
    }
    return failed;
}

int32_t Stream::startHookOp(HostStream* stream) {
    return guarded(stream, 0, [](Stream* self) { return self->startHook(); });
}

int32_t Stream::endHookOp(HostStream* stream) {
    // The result is 1 even when the hook throws; only the flags show it.
    return guarded(stream, 1, [](Stream* self) {
        self->endHook();
        return 1;
    });
}

int32_t Stream::readOp(HostStream* stream, void* dest, int32_t count) {
    // A throw reads as 0 bytes, just as the end of the data does, so the flags are what tell them
    // apart.
    return guarded(stream, 0, [&](Stream* self) { return self->read(dest, count); });
}

int32_t Stream::seekOp(HostStream* stream, int32_t pos, int32_t origin) {
    return guarded(stream, 0, [&](Stream* self) { return self->seek(pos, origin); });
}

int32_t Stream::tellOp(HostStream* stream) {
    return guarded(stream, -1, [](Stream* self) { return self->tell(); });
}

// Stopping counts below 1 here matters to FileStream, whose cast to size_t would make -1 a huge
// length.
int32_t Stream::read(void* dest, int32_t count) { return count <= 0 ? 0 : readBytes(dest, count); }

int32_t Stream::seek(int32_t pos, int32_t origin) {
    if (origin != 0 || pos < 0) return 0;
    return seekTo(pos) ? 1 : 0;
}

int32_t Stream::tell() {
    const int64_t at = position();
    // A position of 2147483648 does not fit the 32-bit result and gives -1, as a failed position()
    // does.
    return at < 0 || at > INT32_MAX ? -1 : static_cast<int32_t>(at);
}

MemoryStream::MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

int32_t MemoryStream::readBytes(void* dest, int32_t count) {
    const int64_t size = static_cast<int64_t>(bytes_.size());
    // The position may lie past the end, where nothing is left. With 10 bytes, position 8 and
    // count 4, 2 bytes are copied and the position becomes 10.
    const int64_t left = position_ < size ? size - position_ : 0;
    const int64_t n = count < left ? count : left;
    if (n > 0) std::memcpy(dest, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return static_cast<int32_t>(n);
}

// Takes a position past the end too, as a file's seek does; reads there return 0.
bool MemoryStream::seekTo(int64_t position) {
    position_ = position;
    return true;
}

std::unique_ptr<FileStream> FileStream::open(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (error != nullptr) *error = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<FileStream>(file);
}

// Takes over the open file, which the destructor closes.
FileStream::FileStream(std::FILE* file) : file_(file) {}

FileStream::~FileStream() {
    if (file_ != nullptr) std::fclose(file_);
}

int32_t FileStream::readBytes(void* dest, int32_t count) {
    return static_cast<int32_t>(std::fread(dest, 1, static_cast<size_t>(count), file_));
}

bool FileStream::seekTo(int64_t position) {
    return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
}

int64_t FileStream::position() const { return static_cast<int64_t>(ftello(file_)); }

}  // namespace cdrhost

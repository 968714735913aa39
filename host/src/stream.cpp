#include "cdrhost/stream.h"

#include <cerrno>
#include <climits>
#include <cstring>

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

void Stream::setHooks(bool startHook, bool endHook) {
    record_.stream.startHook = startHook ? startHookOp : nullptr;
    record_.stream.endHook = endHook ? endHookOp : nullptr;
}

void Stream::failCall(Op op, int nth, ReadFault kind) { faults_.push_back({op, nth, kind}); }

Stream* Stream::owner(HostStream* stream) {
    return reinterpret_cast<Record*>(stream)->self;
}

const Stream::Fault* Stream::countCall(Op op) {
    const int n = ++calls_[static_cast<int>(op)];
    for (const Fault& fault : faults_) {
        if (fault.op == op && fault.nth == n) return &fault;
    }
    return nullptr;
}

int32_t Stream::startHookOp(HostStream* stream) {
    return owner(stream)->countCall(Op::StartHook) != nullptr ? 0 : 1;
}

int32_t Stream::endHookOp(HostStream* stream) {
    owner(stream)->countCall(Op::EndHook);
    return 1;
}

int32_t Stream::readOp(HostStream* stream, void* dest, int32_t count) {
    Stream* self = owner(stream);
    const Fault* fault = self->countCall(Op::Read);
    self->readRequests_.push_back(count);
    if (count <= 0) return 0;
    if (fault != nullptr) {
        if (fault->kind == ReadFault::Zero) return 0;
        if (fault->kind == ReadFault::Negative) return -1;
        if (fault->kind == ReadFault::Overstated) {
            self->readBytes(dest, count);
            return count + 4096;
        }
        count = count / 2;
        if (count == 0) return 0;
    }
    if (self->maxRead_ > 0 && count > self->maxRead_) count = self->maxRead_;
    const int32_t placed = self->readBytes(dest, count);
    if (placed > 0) self->bytesRead_ += placed;
    return placed;
}

int32_t Stream::seekOp(HostStream* stream, int32_t pos, int32_t origin) {
    Stream* self = owner(stream);
    if (self->countCall(Op::Seek) != nullptr) return 0;
    if (origin != 0 || pos < 0) return 0;
    return self->seekTo(pos) ? 1 : 0;
}

int32_t Stream::tellOp(HostStream* stream) {
    Stream* self = owner(stream);
    if (self->countCall(Op::Tell) != nullptr) return -1;
    const int64_t position = self->position();
    return position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

MemoryStream::MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

int32_t MemoryStream::readBytes(void* dest, int32_t count) {
    const int64_t size = static_cast<int64_t>(bytes_.size());
    const int64_t left = position_ < size ? size - position_ : 0;
    const int64_t n = count < left ? count : left;
    if (n > 0) std::memcpy(dest, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return static_cast<int32_t>(n);
}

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

#include "stream_source.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr size_t kBufferBytes = size_t{256} << 10;

// Up to count bytes, in as many reads as the stream needs; what arrived
// before a failure, or -1 when nothing did.
int64_t readStream(IStream* stream, void* dest, size_t count) {
    size_t total = 0;
    while (total < count) {
        // IStream reads take a ULONG: large requests go in pieces.
        const size_t left = count - total;
        const ULONG ask = left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left);
        ULONG got = 0;
        const HRESULT hr = stream->Read(static_cast<unsigned char*>(dest) + total, ask, &got);
        // A failure after some bytes gives those first; the next call fails.
        if (FAILED(hr) || got > ask) return total > 0 ? static_cast<int64_t>(total) : -1;
        total += got;
        if (got == 0 || hr == S_FALSE) break;
    }
    return static_cast<int64_t>(total);
}

bool seekToStart(IStream* stream) {
    LARGE_INTEGER zero = {};
    return SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr));
}

}  // namespace

namespace cdrwic {

bool StreamDrawing::open(IStream* stream, cdrp_error* error) {
    close();
    stream_ = stream;
    // Without room for the buffer the reads go straight to the stream.
    buffer_ = new (std::nothrow) unsigned char[kBufferBytes];
    // A stream that seeks is read from its first byte, and the library may
    // seek in it; one that refuses Seek is read from where it stands, as the
    // library reads any source without seek.
    const bool seeks = seekToStart(stream);
    cdrp_callbacks callbacks = {this, read, seeks ? seek : nullptr};
    drawing_ = cdrp_open_callbacks(&callbacks, nullptr, error);
    if (!drawing_) close();
    return drawing_ != nullptr;
}

void StreamDrawing::close() {
    if (drawing_) cdrp_close(drawing_);
    drawing_ = nullptr;
    delete[] buffer_;
    buffer_ = nullptr;
    length_ = at_ = 0;
    stream_ = nullptr;
}

int64_t StreamDrawing::read(void* self, void* dest, size_t count) {
    StreamDrawing& s = *static_cast<StreamDrawing*>(self);
    if (s.at_ == s.length_) {
        if (!s.buffer_ || count >= kBufferBytes) return readStream(s.stream_, dest, count);
        const int64_t got = readStream(s.stream_, s.buffer_, kBufferBytes);
        if (got <= 0) return got;
        s.length_ = static_cast<size_t>(got);
        s.at_ = 0;
    }
    const size_t n = std::min(count, s.length_ - s.at_);
    std::memcpy(dest, s.buffer_ + s.at_, n);
    s.at_ += n;
    return static_cast<int64_t>(n);
}

int StreamDrawing::seek(void* self, int64_t position) {
    StreamDrawing& s = *static_cast<StreamDrawing*>(self);
    if (position < 0) return -1;
    s.length_ = s.at_ = 0;
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SUCCEEDED(s.stream_->Seek(to, STREAM_SEEK_SET, nullptr)) ? 0 : -1;
}

bool streamLooksLikeDrawing(IStream* stream) {
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER was = {};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &was))) return false;
    unsigned char start[CDRP_SIGNATURE_BYTES];
    // A failed rewind is treated like a failed read, so the position is still restored below.
    const int64_t got = seekToStart(stream) ? readStream(stream, start, sizeof start) : -1;
    LARGE_INTEGER back;
    back.QuadPart = static_cast<LONGLONG>(was.QuadPart);
    stream->Seek(back, STREAM_SEEK_SET, nullptr);
    return got > 0 && cdrp_looks_like_drawing(start, static_cast<size_t>(got)) == 1;
}

}  // namespace cdrwic

#include "stream_source.h"

namespace {

int64_t readStream(void* user, void* dest, size_t count) {
    IStream* stream = static_cast<IStream*>(user);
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

int seekStream(void* user, int64_t position) {
    if (position < 0) return -1;
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SUCCEEDED(static_cast<IStream*>(user)->Seek(to, STREAM_SEEK_SET, nullptr)) ? 0 : -1;
}

bool seekToStart(IStream* stream) {
    LARGE_INTEGER zero = {};
    return SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr));
}

}  // namespace

namespace cdrwic {

cdrp_drawing* openStream(IStream* stream, cdrp_error* error) {
    // A stream that seeks is read from its first byte, and the library may
    // seek in it; one that refuses Seek is read from where it stands, as the
    // library reads any source without seek.
    const bool seeks = seekToStart(stream);
    cdrp_callbacks callbacks = {stream, readStream, seeks ? seekStream : nullptr};
    return cdrp_open_callbacks(&callbacks, nullptr, error);
}

bool streamLooksLikeDrawing(IStream* stream) {
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER was = {};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &was))) return false;
    unsigned char start[CDRP_SIGNATURE_BYTES];
    const int64_t got = seekToStart(stream) ? readStream(stream, start, sizeof start) : -1;
    LARGE_INTEGER back;
    back.QuadPart = static_cast<LONGLONG>(was.QuadPart);
    stream->Seek(back, STREAM_SEEK_SET, nullptr);
    return got > 0 && cdrp_looks_like_drawing(start, static_cast<size_t>(got)) == 1;
}

}  // namespace cdrwic

// A drawing read from a COM stream through the picture library's read and
// seek callbacks. WIC hands decoders a stream already moved past the
// signature it matched, so a stream that seeks is read from its first
// byte; one that refuses Seek is read from where it stands, without seek.
// Reads go through a buffer, so that rows of a few bytes each do not cost
// a call of the stream each.
#ifndef CDRWIC_STREAM_SOURCE_H
#define CDRWIC_STREAM_SOURCE_H

#include <objidl.h>

#include <cstddef>

#include "cdrpicture.h"

namespace cdrwic {

class StreamDrawing {
public:
    StreamDrawing() = default;
    ~StreamDrawing() { close(); }
    StreamDrawing(const StreamDrawing&) = delete;
    StreamDrawing& operator=(const StreamDrawing&) = delete;

    // Opens the drawing in stream with the library's default options (and
    // so its default pixel limit). The stream must stay until close. False
    // with the reason in *error when it does not open; a failed read
    // anywhere is CDRP_READ_FAILED.
    bool open(IStream* stream, cdrp_error* error);
    cdrp_drawing* get() const { return drawing_; }
    // Closes the drawing and lets its buffer go.
    void close();

private:
    static int64_t read(void* self, void* dest, size_t count);
    static int seek(void* self, int64_t position);

    IStream* stream_ = nullptr;
    cdrp_drawing* drawing_ = nullptr;
    unsigned char* buffer_ = nullptr;
    size_t length_ = 0;  // bytes in the buffer
    size_t at_ = 0;      // the next of them to give
};

// Whether the stream's first bytes are a drawing's signature; the stream's
// position is left as it was.
bool streamLooksLikeDrawing(IStream* stream);

}  // namespace cdrwic

#endif

// A drawing read from a COM stream through the picture library's read and
// seek callbacks. WIC hands decoders a stream already moved past the
// signature it matched, so a stream that seeks is read from its first
// byte; one that refuses Seek is read from where it stands, without seek.
#ifndef CDRWIC_STREAM_SOURCE_H
#define CDRWIC_STREAM_SOURCE_H

#include <objidl.h>

#include "cdrpicture.h"

namespace cdrwic {

// Opens the drawing in stream with the library's default options (and so
// its default pixel limit). The stream must stay until cdrp_close. Null
// with the reason in *error when it does not open; a failed read anywhere
// is CDRP_READ_FAILED.
cdrp_drawing* openStream(IStream* stream, cdrp_error* error);

// Whether the stream's first bytes are a drawing's signature; the stream's
// position is left as it was.
bool streamLooksLikeDrawing(IStream* stream);

}  // namespace cdrwic

#endif

// A drawing read from a COM stream through the picture library's read and
// seek callbacks. WIC hands decoders a stream already moved past the
// signature it matched, so the drawing is always read from the stream's
// first byte.
#ifndef CDRWIC_STREAM_SOURCE_H
#define CDRWIC_STREAM_SOURCE_H

#include <objidl.h>

#include "cdrpicture.h"

namespace cdrwic {

// Opens the drawing in stream from its first byte with the library's
// default options (and so its default pixel limit). The stream must stay
// until cdrp_close. Null with the reason in *error when it does not open.
cdrp_drawing* openStream(IStream* stream, cdrp_error* error);

// Whether the stream's first bytes are a drawing's signature; the stream's
// position is left as it was.
bool streamLooksLikeDrawing(IStream* stream);

}  // namespace cdrwic

#endif

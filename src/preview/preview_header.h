// Finding the preview bitmap in a CDR drawing and testing its header.
#pragma once

#include "../base/source.h"

namespace cdr {

// Finds the bitmap header after the drawing's first 34 bytes, tests it and
// sets headerPos, bitsOffset, width, height, bitCount, compression,
// paletteCount, paletteEntryBytes, rowBytes and stride; writes
// info->pixelKind. Leaves the stream just after the header. False refuses.
bool readPreviewHeader(CDRsrc* src, HostStream* stream, SrcInfo* info);

// Fills src->palette, already made for paletteCount entries, from the bytes
// that follow the header. False refuses.
bool readPalette(CDRsrc* src);

}  // namespace cdr

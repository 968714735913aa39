#include "palette_entry.h"
#include "preview_header.h"
#include "stream_read.h"

namespace cdr {

// Each stored entry is blue, green, red, then (except in the core form) one
// unused byte. The host's palette takes red, green, blue.
bool readPalette(CDRsrc* src) {
    const int32_t entryBytes = src->paletteEntryBytes;
    const int32_t storedBytes = entryBytes * src->paletteCount;
    if (!readExactly(src->head.stream, src->buffer, storedBytes)) return false;

    for (int32_t i = 0; i < src->paletteCount; ++i) {
        const uint8_t* stored = src->buffer + entryBytes * i;
        uint8_t* entry = paletteEntry(src->palette, i);
        entry[0] = stored[2];
        entry[1] = stored[1];
        entry[2] = stored[0];
    }
    return true;
}

}  // namespace cdr

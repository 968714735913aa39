// Entry i of a host palette: red, green and blue, after the host's head.
#pragma once

#include "cdrreader.h"

namespace cdr {

inline uint8_t* paletteEntry(HostPalette* palette, int32_t index) {
    return reinterpret_cast<uint8_t*>(palette) + CDR_PALETTE_ENTRIES_OFFSET +
           CDR_PALETTE_ENTRY_BYTES * index;
}

}  // namespace cdr

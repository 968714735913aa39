// Whole-record reads: any count but the one asked for fails.
#pragma once

#include "cdrreader.h"

namespace cdr {

inline bool readExactly(HostStream* stream, uint8_t* dest, int32_t count) {
    return stream->read(stream, dest, count) == count;
}

}  // namespace cdr

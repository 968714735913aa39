// Why a drawing the reader refused cannot give its preview, in a person's
// words, from the same header analysis the reader decides with.
#pragma once

#include <cstdint>
#include <string>

#include "cdrpicture.h"

namespace cdrpicture {

struct Refusal {
    cdrp_status status;
    std::string message;
};

// A preview whose rows are longer than the reader (or, for run-length rows,
// the library) takes.
Refusal tooWide(int32_t width, int32_t bitCount);

// start holds the drawing's first count bytes (up to the start and the
// longest header).
Refusal explainRefusal(const uint8_t* start, int64_t count);

}  // namespace cdrpicture

// Every reason the library gives, in a person's words, in one place: why a
// drawing the reader refused cannot give its preview (from the same header
// analysis the reader decides with), why an opened picture cannot be
// delivered, and why its rows stopped.
#pragma once

#include <cstdint>
#include <string>

#include "cdrpicture.h"

namespace cdrpicture {

struct Refusal {
    cdrp_status status;
    std::string message;
};

// start holds the drawing's first count bytes (up to the start and the
// longest header); count below that is the drawing's whole length.
Refusal explainRefusal(const uint8_t* start, int64_t count);

// As cdrp_refusal_may_change: whether the refusal status that the first
// count bytes at start gave can change with more bytes.
bool refusalMayChange(int status, const uint8_t* start, int64_t count);

// A preview whose rows are longer than the reader (or, for run-length rows,
// the library) takes.
Refusal tooWide(int32_t width, int32_t bitCount);

// Pictures that open but are not delivered; sizes as described, but for
// noPixels' width, which is the header's (0 or less).
Refusal noPixels(int32_t storedWidth, int32_t height);
Refusal storedTopDown(int32_t width, int32_t height);
Refusal tooLarge(int32_t width, int32_t height, int64_t limit);

// Rows that stopped before the last: CDRP_ENDED_EARLY or
// CDRP_RUN_LENGTH_JUMP, with the count.
std::string rowsStoppedReason(cdrp_status status, int64_t arrived, int64_t height);

// The text of a status alone.
const char* statusText(int status);

// As cdrp_compression_name; the text for codes with no name goes to buffer.
const char* compressionText(int64_t compression, char (&buffer)[32]);

}  // namespace cdrpicture

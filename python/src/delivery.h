// Delivery of a preview's picture for the Python extension, plain C++ over
// the picture library's C API (no Python here, so that it can be fuzzed on
// its own): the library's form for each of Pillow's raw layouts, the size
// of the whole picture, and the picture read whole or partially.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cdrpicture.h"

namespace cdrpy {

// Pillow's mode for a cdrp_pixel_kind: "1", "P" or "RGB".
const char* modeOf(int pixelKind);

// The library's form for Pillow's raw layout of that mode: 1-bit indices
// packed (Pillow's "P;1"), other indices one byte each, else RGB.
int formOf(int pixelKind);

// True for the outcomes in which rows stopped before the last one.
bool stoppedEarly(int status);

// The bytes of one row and of the whole picture in form: false, with the
// reason in error, when the picture cannot be delivered (what
// cdrp_deliverable says) or its size does not fit in memory's counts.
bool pictureBytes(cdrp_drawing* drawing, int form, size_t* stride, size_t* total, cdrp_error* error);

// Places the picture at out (pictureBytes' total, rows of stride bytes, top
// row first) and returns the outcome, with the reason in error for anything
// but CDRP_OK.
//  - Whole (partial false): bands straight into their place in out until
//    the band in which the rows stop; the memory past it is never touched,
//    so a header that claims rows which never arrive costs nothing. An
//    early end is the outcome (ENDED_EARLY or RUN_LENGTH_JUMP), out then
//    holding no usable picture.
//  - Partial: the whole picture at once, the rows that did not arrive blank
//    (palette entry 0, or black), the early end told as the outcome.
// Starts the rows over first. Either way the outcome of a failure is the
// failure (what cdrp_deliverable says, a read that failed, no memory).
int deliverPicture(cdrp_drawing* drawing, int form, uint8_t* out, size_t stride, bool partial, cdrp_error* error);

// Reads every row without keeping any and returns the outcome; with partial
// an early end is no failure (CDRP_OK, as delivering partially succeeds).
int verifyPicture(cdrp_drawing* drawing, bool partial, cdrp_error* error);

}  // namespace cdrpy

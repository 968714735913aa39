// A drawing's picture as a QImage, shared by the image and thumbnail
// plugins (the image plugin is built for Qt 5 and Qt 6 from this source).
#pragma once

#include <QImage>
#include <QSize>

#include "cdrpicture.hpp"

namespace cdrqt {

// The options drawings are opened with: 1-bit pictures at their true
// width, and pixelLimit() as the library's pixel limit.
cdrpicture::Options readOptions();

// The most pixels a picture may have, whole or scaled. Under Qt 6 it is
// what QImageReader::allocationLimit() allows (Qt counts 4 bytes a pixel
// for every format we give), above the library's default too when an
// application raises it; with Qt's limit off (0), and under Qt 5, which has
// no such limit, the library's default. A fuzzing build
// sets its own (CDR_FUZZ_MAX_PIXELS).
qint64 pixelLimit();

// What QImage format the preview reads as: Mono for 1-bit, Indexed8 for 4-
// and 8-bit palette previews, RGB888 for 16- and 24-bit ones.
QImage::Format imageFormatOf(const cdrpicture::Description& description);

// The picture's size.
QSize pictureSize(const cdrpicture::Description& description);

// The whole picture in imageFormatOf's format, with its colour table. Null,
// with the reason in *error, when it cannot be had or its rows stop short
// (the library's bands for callers that take no partial picture). The
// library refuses a picture over the pixel limit before anything is
// allocated.
QImage wholeImage(cdrpicture::Drawing& drawing, cdrpicture::Error* error);

// The picture shrunk by area averaging to size (no larger than the picture
// either way), RGB888. Null, with the reason in *error, on failure. Only
// the output and a few rows are held.
QImage shrunkImage(cdrpicture::Drawing& drawing, const QSize& size, cdrpicture::Error* error);

// False with the reason in *error when a picture of size would be over the
// pixel limit (an enlargement asked of Qt), else true.
bool sizeWithinLimit(const QSize& size, cdrpicture::Error* error);

// The failure an allocation that threw is reported as: the status alone,
// which takes no memory to make.
cdrpicture::Error noMemory();

// The reason to give for a failure: its message, or where there is none
// (its making ran out of memory) the library's words for its status.
const char* reasonOf(const cdrpicture::Error& error);

}  // namespace cdrqt

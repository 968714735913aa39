// A drawing's picture as a QImage, shared by the image and thumbnail
// plugins.
#pragma once

#include <QImage>
#include <QSize>

#include "cdrpicture.hpp"

namespace cdrqt {

// What QImage format the preview reads as: Mono for 1-bit, Indexed8 for 4-
// and 8-bit palette previews, RGB888 for 16- and 24-bit ones.
QImage::Format imageFormatOf(const cdrpicture::Description& description);

// The picture's size (its height made positive).
QSize pictureSize(const cdrpicture::Description& description);

// Pictures longer than kLongestSide on a side, or of more pixels than
// kMostPixels (8192 x 8192), are refused. A damaged header can claim
// billions of rows, and shrinking goes through every one of them even once
// the stored rows have run out; no preview a drawing carries comes near
// these.
inline constexpr int kLongestSide = 32768;
inline constexpr qint64 kMostPixels = qint64(1) << 26;

// The whole picture in imageFormatOf's format, with its colour table. Null,
// with the reason in *error, when it cannot be had or its rows stop short.
QImage wholeImage(cdrpicture::Drawing& drawing, cdrpicture::Error* error);

// The picture shrunk by area averaging to size (no larger than the picture
// either way), RGB888. Null, with the reason in *error, on failure.
QImage shrunkImage(cdrpicture::Drawing& drawing, const QSize& size, cdrpicture::Error* error);

}  // namespace cdrqt

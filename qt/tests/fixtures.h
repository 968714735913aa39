// Drawings for the Qt tests, each with the picture it must give, worked out
// from the indices, palette and colours the drawing was made of (never by
// decoding it).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace cdrqt {

struct Picture {
    QString name;
    QByteArray drawing;
    QImage expected;        // RGB888, top row first
    QImage::Format format;  // what the plugin reads it as
};

// Every stored form: 1, 4 and 8 bits uncompressed, RLE8, RLE4, 16-bit
// 5-6-5 and 24 bits, at widths that leave partial bytes and row padding.
QList<Picture> everyForm();
// One of them by name ("pal1", "rgb24", ...).
Picture form(const QString& name);

// A 1-bit drawing of width x height, every pixel palette entry 1 (white;
// entry 0 is black).
QByteArray monoDrawing(int width, int height);

// examples/sample.cdr (320 x 240, 8 bits uncompressed) and its picture,
// taken straight from the stored palette and rows.
QString samplePath();
QByteArray sampleDrawing();
QImage sampleExpected();

// The canonical MIME type the build found for drawings
// (cmake/mime_types.cmake) when it is not image/x-cdr itself, else empty.
QString canonicalMimeType();

// rgb (RGB888) shrunk by averaging factor x factor blocks, rounded.
QImage blockAverage(const QImage& rgb, int factor);
// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b);

// Writes bytes to path; false when that fails.
bool writeFile(const QString& path, const QByteArray& bytes);

}  // namespace cdrqt

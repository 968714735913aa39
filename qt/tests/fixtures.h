// What the Qt tests read: the shared fixtures, the sample, a large drawing
// made here, and picture comparisons.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace cdrqt {

// The shared fixtures' folder (CDR_FIXTURES), empty when it is not set.
QString fixturesDir();
// A fixture's drawing, and its picture (RGB888) where one is delivered.
QByteArray fixtureDrawing(const QString& name);
QImage fixturePicture(const QString& name);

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

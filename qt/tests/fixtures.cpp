/*
 * Supplies the Qt tests with drawings as bytes, the pictures expected from them, and a way to
 * compare pictures within a tolerance. Expected pictures come from stored PPM files or from
 * decoding the sample's bytes right here, without the picture library, so a decoding mistake there
 * cannot show up on both sides of a comparison. Drawings that cannot be opened end the run through
 * qFatal, so callers need not check for empty bytes.
 */
#include "fixtures.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "cdr_builder.h"
#include "manifest.h"

namespace cdrqt {
namespace {

using cdrtest::Bytes;

QByteArray toQt(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Goes from the highest byte down; the cast keeps a byte of 0x80 or more from being sign-extended.
// Bytes 40 01 00 00 give 0x140, which is 320.
uint32_t le32(const QByteArray& b, int at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b.at(at + i));
    return v;
}

}  // namespace

QString fixturesDir() { return QString::fromStdString(cdrfixtures::folder()); }

QByteArray fixtureDrawing(const QString& name) {
    QFile file(fixturesDir() + QLatin1Char('/') + name + QStringLiteral(".cdr"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

QImage fixturePicture(const QString& name) {
    return QImage(fixturesDir() + QLatin1Char('/') + name + QStringLiteral(".ppm"), "PPM")
        .convertToFormat(QImage::Format_RGB888);
}

QByteArray monoDrawing(int width, int height) {
    cdrtest::Dib dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = 1;
    dib.between = cdrtest::storedPaletteOf({0x000000, 0xFFFFFF});
    const Bytes row(static_cast<size_t>(width), 1);
    dib.pixels = cdrtest::padRows(std::vector<Bytes>(static_cast<size_t>(height), cdrtest::packIndices(row, 1)));
    return toQt(cdrtest::cdrFile(dib));
}

QString samplePath() { return QStringLiteral(CDR_SAMPLE); }

QByteArray sampleDrawing() {
    QFile file(samplePath());
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(samplePath()));
    return file.readAll();
}

QImage sampleExpected() {
    // The preview's header at 34: 40 bytes, then 256 entries of blue, green,
    // red, 0, then rows of 320 bytes (a multiple of 4), the bottom row first.
    const QByteArray b = sampleDrawing();
    // Fields sit at fixed distances from the header's start: width at 34 + 4, height at 34 + 8.
    // The word at 46 holds the planes in its low half and the bit count in its high half, hence
    // the shift by 16.
    const int width = static_cast<int>(le32(b, 38)), height = static_cast<int>(le32(b, 42));
    if (le32(b, 34) != 40 || width != 320 || height != 240 || (le32(b, 46) >> 16) != 8 || le32(b, 50) != 0)
        qFatal("%s is not the 320 x 240 uncompressed 8-bit sample", qPrintable(samplePath()));
    const int palette = 34 + 40, pixels = palette + 256 * 4;
    QImage out(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The rows are flipped here: y = 0 reads stored row 239, which starts at 1098 + 239 *
            // 320 = 77578.
            const int i = static_cast<uint8_t>(b.at(pixels + (height - 1 - y) * width + x));
            const auto at = [&](int k) { return static_cast<uint8_t>(b.at(palette + i * 4 + k)); };
            out.setPixel(x, y, qRgb(at(2), at(1), at(0)));
        }
    }
    return out;
}

QString canonicalMimeType() {
    const QString canonical = QStringLiteral(CDR_MIME_CANONICAL);
    return canonical == QLatin1String("image/x-cdr") ? QString() : canonical;
}

QImage blockAverage(const QImage& rgb, int factor) {
    QImage out(rgb.width() / factor, rgb.height() / factor, QImage::Format_RGB888);
    const int n = factor * factor;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < factor; ++dy) {
                for (int dx = 0; dx < factor; ++dx) {
                    const QRgb c = rgb.pixel(x * factor + dx, y * factor + dy);
                    r += qRed(c), g += qGreen(c), b += qBlue(c);
                }
            }
            // Adding n / 2 before dividing rounds to nearest: with factor 2, a sum of 10 gives (10
            // + 2) / 4 = 3.
            out.setPixel(x, y, qRgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n));
        }
    }
    return out;
}

int largestDifference(const QImage& a, const QImage& b) {
    // No channel can differ by more than 255, so 256 fails whatever tolerance a caller allows.
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

// QSaveFile puts the new contents in place at commit(), so a failed write leaves an earlier file
// as it was.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace cdrqt

#include "fixtures.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "cdr_builder.h"

namespace cdrqt {
namespace {

using cdrtest::Bytes;

QByteArray toQt(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Palette entry i of a palette of n colours; 0xRRGGBB.
uint32_t paletteColour(int i, int n) {
    if (n == 2) return i == 0 ? 0x102030u : 0xF0E0D0u;
    return static_cast<uint32_t>(((i * 67 + 13) & 255) << 16 | ((255 - i * 29) & 255) << 8 | ((i * 151 + 7) & 255));
}

// Index of pixel (x, y), y counted from the top: stretches of one value so
// that run-length forms get runs, and odd steps between them.
uint8_t indexAt(int x, int y, int n) { return static_cast<uint8_t>((x / 3 + y * 5 + (x * y) % 4) % n); }

QRgb colourAt24(int x, int y) { return qRgb((x * 9 + y) & 255, (y * 13) & 255, (255 - x * 3 - y) & 255); }

uint16_t value565(int x, int y) { return static_cast<uint16_t>(x * 1237 + y * 3571); }

// The reader's widening of 5-6-5: v * 255 / 31 (or / 63), truncated.
QRgb colourOf565(uint16_t v) {
    return qRgb((v >> 11) * 255 / 31, ((v >> 5) & 63) * 255 / 63, (v & 31) * 255 / 31);
}

struct Form {
    const char* name;
    int bits;
    uint32_t compression;
    int width;
    int height;
};

constexpr Form kForms[] = {
    {"pal1", 1, 0, 13, 7},   {"pal4", 4, 0, 11, 6},   {"pal8", 8, 0, 37, 9}, {"rle8", 8, 1, 45, 8},
    {"rle4", 4, 2, 29, 10},  {"rgb565", 16, 3, 21, 5}, {"rgb24", 24, 0, 19, 6},
};

Picture make(const Form& f) {
    Picture p;
    p.name = QString::fromLatin1(f.name);
    p.expected = QImage(f.width, f.height, QImage::Format_RGB888);
    cdrtest::Dib dib;
    dib.width = f.width;
    dib.height = f.height;
    dib.bitCount = static_cast<uint16_t>(f.bits);
    dib.compression = f.compression;

    // Rows in stored order: the bottom row first.
    std::vector<Bytes> stored;
    if (f.bits <= 8) {
        const int n = 1 << f.bits;
        std::vector<uint32_t> palette;
        for (int i = 0; i < n; ++i) palette.push_back(paletteColour(i, n));
        dib.between = cdrtest::storedPaletteOf(palette);
        for (int s = 0; s < f.height; ++s) {
            const int y = f.height - 1 - s;
            Bytes indices;
            for (int x = 0; x < f.width; ++x) {
                indices.push_back(indexAt(x, y, n));
                const uint32_t c = palette[indices.back()];
                p.expected.setPixel(x, y, qRgb(c >> 16 & 255, c >> 8 & 255, c & 255));
            }
            stored.push_back(f.compression == 0 ? cdrtest::packIndices(indices, f.bits) : indices);
        }
        p.format = f.bits == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
    } else {
        if (f.bits == 16) {
            for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) {
                for (int i = 0; i < 4; ++i) dib.between.push_back(static_cast<uint8_t>(mask >> (8 * i)));
            }
        }
        for (int s = 0; s < f.height; ++s) {
            const int y = f.height - 1 - s;
            Bytes row;
            for (int x = 0; x < f.width; ++x) {
                if (f.bits == 16) {
                    const uint16_t v = value565(x, y);
                    row.push_back(static_cast<uint8_t>(v));
                    row.push_back(static_cast<uint8_t>(v >> 8));
                    p.expected.setPixel(x, y, colourOf565(v));
                } else {
                    const QRgb c = colourAt24(x, y);
                    row.insert(row.end(), {static_cast<uint8_t>(qBlue(c)), static_cast<uint8_t>(qGreen(c)),
                                           static_cast<uint8_t>(qRed(c))});
                    p.expected.setPixel(x, y, c);
                }
            }
            stored.push_back(row);
        }
        p.format = QImage::Format_RGB888;
    }
    switch (f.compression) {
        case 1: dib.pixels = cdrtest::encodeRle8(stored); break;
        case 2: dib.pixels = cdrtest::encodeRle4(stored); break;
        default: dib.pixels = cdrtest::padRows(stored); break;
    }
    p.drawing = toQt(cdrtest::cdrFile(dib));
    return p;
}

uint32_t le32(const QByteArray& b, int at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b.at(at + i));
    return v;
}

}  // namespace

QList<Picture> everyForm() {
    QList<Picture> all;
    for (const Form& f : kForms) all.append(make(f));
    return all;
}

Picture form(const QString& name) {
    for (const Form& f : kForms) {
        if (name == QLatin1String(f.name)) return make(f);
    }
    qFatal("no fixture form %s", qPrintable(name));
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
    const int width = static_cast<int>(le32(b, 38)), height = static_cast<int>(le32(b, 42));
    if (le32(b, 34) != 40 || width != 320 || height != 240 || (le32(b, 46) >> 16) != 8 || le32(b, 50) != 0)
        qFatal("%s is not the 320 x 240 uncompressed 8-bit sample", qPrintable(samplePath()));
    const int palette = 34 + 40, pixels = palette + 256 * 4;
    QImage out(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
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
            out.setPixel(x, y, qRgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n));
        }
    }
    return out;
}

int largestDifference(const QImage& a, const QImage& b) {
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

bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace cdrqt

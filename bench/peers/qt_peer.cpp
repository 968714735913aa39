/*
 * Decodes a BMP in memory into a QImage and reports its colours along with the pixel layout Qt
 * chose. A failed decode travels as a null image from load to the two decode methods, which turn
 * it into false.
 */
#include <QImage>

#include "peer.h"

namespace cdrbench {
namespace {

// The result is a label for delivers and nothing more: the pixels are read the same way whatever
// it says.
const char* formatName(QImage::Format format) {
    switch (format) {
        case QImage::Format_Mono: case QImage::Format_MonoLSB: case QImage::Format_Indexed8: return "indices";
        case QImage::Format_RGB16: return "16-bit kept";
        case QImage::Format_RGB32: return "32-bit xRGB";
        case QImage::Format_ARGB32: return "32-bit ARGB";
        case QImage::Format_RGB888: return "RGB";
        default: return "other";
    }
}

class QtPeer : public Peer {
public:
    const char* name() const override { return "qt5"; }

    bool decodeAndFree(const std::vector<uint8_t>& bmp) override { return !load(bmp).isNull(); }

    bool decodeToRgb(const std::vector<uint8_t>& bmp, PeerImage* out) override {
        const QImage picture = load(bmp);
        if (picture.isNull()) return false;
        out->delivers = formatName(picture.format());
        fillRgb(out, picture.width(), picture.height(), [&](int x, int y, uint8_t* rgb) {
            // QImage::pixel looks up colour tables and widens 16-bit pixels itself, so one reader
            // serves indexed and direct formats alike.
            const QRgb c = picture.pixel(x, y);
            rgb[0] = static_cast<uint8_t>(qRed(c));
            rgb[1] = static_cast<uint8_t>(qGreen(c));
            rgb[2] = static_cast<uint8_t>(qBlue(c));
        });
        return true;
    }

private:
    static QImage load(const std::vector<uint8_t>& bmp) {
        QImage picture;
        picture.loadFromData(bmp.data(), static_cast<int>(bmp.size()), "BMP");
        return picture;
    }
};

}  // namespace

std::unique_ptr<Peer> makeQtPeer() { return std::make_unique<QtPeer>(); }

}  // namespace cdrbench

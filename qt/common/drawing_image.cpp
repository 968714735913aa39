#include "drawing_image.h"

#include <QVector>

#include <cstdlib>
#include <string>

namespace cdrqt {
namespace {

cdrp_form formOf(QImage::Format format) {
    switch (format) {
        case QImage::Format_Mono: return CDRP_FORM_PACKED;  // leftmost pixel in the high bit, as Qt's Mono
        case QImage::Format_Indexed8: return CDRP_FORM_INDEX8;
        default: return CDRP_FORM_RGB8;
    }
}

QImage tooLarge(const QSize& size, cdrpicture::Error* error) {
    error->status = CDRP_NO_MEMORY;
    error->message = "a picture of " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                     " pixels is more than can be held";
    return {};
}

bool withinLimit(const cdrpicture::Description& d, cdrpicture::Error* error) {
    const QSize size = pictureSize(d);
    if (size.width() <= kLongestSide && size.height() <= kLongestSide &&
        qint64(size.width()) * size.height() <= kMostPixels) {
        return true;
    }
    error->status = CDRP_NO_MEMORY;
    error->message = "its preview claims " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                     " pixels, more than is read (" + std::to_string(kLongestSide) + " a side, " +
                     std::to_string(kMostPixels) + " in all)";
    return false;
}

// Rows that stop short count as a failure here: an application gets a
// picture or an error, never one with blank rows.
QImage outcome(QImage image, const cdrpicture::Error& result, cdrpicture::Error* error) {
    *error = result;
    if (result.status == CDRP_OK) return image;
    if (!result.failed() && error->message.empty()) error->message = "its preview's rows stop short";
    return {};
}

}  // namespace

QImage::Format imageFormatOf(const cdrpicture::Description& d) {
    switch (d.pixelKind) {
        case CDRP_PIXELS_MONO_INDICES: return QImage::Format_Mono;
        case CDRP_PIXELS_INDICES: return QImage::Format_Indexed8;
        default: return QImage::Format_RGB888;
    }
}

QSize pictureSize(const cdrpicture::Description& d) { return {d.width, std::abs(d.height)}; }

QImage wholeImage(cdrpicture::Drawing& drawing, cdrpicture::Error* error) {
    const auto& d = drawing.description();
    if (!withinLimit(d, error)) return {};
    QImage image(pictureSize(d), imageFormatOf(d));
    if (image.isNull()) return tooLarge(pictureSize(d), error);
    const cdrpicture::Error result =
        drawing.readPicture(formOf(image.format()), image.bits(), static_cast<size_t>(image.bytesPerLine()));
    if (d.indexed()) {
        QVector<QRgb> table(d.paletteEntries);
        for (int i = 0; i < d.paletteEntries; ++i) {
            const uint8_t* rgb = &d.palette[static_cast<size_t>(i) * 3];
            table[i] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
        image.setColorTable(table);
    }
    return outcome(std::move(image), result, error);
}

QImage shrunkImage(cdrpicture::Drawing& drawing, const QSize& size, cdrpicture::Error* error) {
    if (!withinLimit(drawing.description(), error)) return {};
    QImage image(size, QImage::Format_RGB888);
    if (image.isNull()) return tooLarge(size, error);
    const cdrpicture::Error result = drawing.readScaled(CDRP_FORM_RGB8, size.width(), size.height(), image.bits(),
                                                        static_cast<size_t>(image.bytesPerLine()));
    return outcome(std::move(image), result, error);
}

}  // namespace cdrqt

#include "drawing_image.h"

#include <QImageIOHandler>
#include <QImageReader>
#include <QVector>

#include <algorithm>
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

// Room for a picture, or a null image. Qt 6's handlers allocate through
// QImageIOHandler::allocateImage, which applies the allocation limit; the
// library has applied the same limit to the picture already.
QImage newImage(const QSize& size, QImage::Format format) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QImage image;
    if (!QImageIOHandler::allocateImage(size, format, &image)) return {};
    return image;
#else
    return QImage(size, format);
#endif
}

QImage noRoom(const QSize& size, cdrpicture::Error* error) {
    error->status = CDRP_NO_MEMORY;
    error->message = std::string(cdrp_status_name(CDRP_NO_MEMORY)) + " for a picture of " +
                     std::to_string(size.width()) + " x " + std::to_string(size.height()) + " pixels";
    return {};
}

// Rows that stop short count as a failure here: an application gets a
// picture or an error, never one with blank rows.
QImage outcome(QImage image, const cdrpicture::Error& result, cdrpicture::Error* error) {
    *error = result;
    return result.status == CDRP_OK ? image : QImage();
}

}  // namespace

cdrpicture::Options readOptions() {
    cdrpicture::Options options;
    options.maxPixels = pixelLimit();
    return options;
}

qint64 pixelLimit() {
#ifdef CDR_FUZZ_MAX_PIXELS
    return CDR_FUZZ_MAX_PIXELS;
#else
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Megabytes; 0 turns Qt's check off, which leaves the library's. An
    // application that raises Qt's limit reads larger pictures, as with
    // Qt's own formats.
    if (const qint64 megabytes = QImageReader::allocationLimit(); megabytes > 0) {
        return megabytes * 1024 * 1024 / 4;
    }
#endif
    return CDRP_DEFAULT_MAX_PIXELS;
#endif
}

QImage::Format imageFormatOf(const cdrpicture::Description& d) {
    switch (d.pixelKind) {
        case CDRP_PIXELS_MONO_INDICES: return QImage::Format_Mono;
        case CDRP_PIXELS_INDICES: return QImage::Format_Indexed8;
        default: return QImage::Format_RGB888;
    }
}

QSize pictureSize(const cdrpicture::Description& d) { return {d.width, d.height}; }

bool sizeWithinLimit(const QSize& size, cdrpicture::Error* error) {
    // Widened before multiplying: 100000 x 100000 is 10000000000, which an int cannot hold, while
    // two full-range ints still fit in a qint64.
    if (qint64(size.width()) * size.height() <= pixelLimit()) return true;
    error->status = CDRP_TOO_LARGE;
    error->message = "the size asked for, " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                     " pixels, is larger than this application takes (the limit is " +
                     std::to_string(pixelLimit()) + " pixels)";
    return false;
}

cdrpicture::Error noMemory() {
    cdrpicture::Error error;
    error.status = CDRP_NO_MEMORY;
    return error;
}

const char* reasonOf(const cdrpicture::Error& error) {
    return error.message.empty() ? cdrp_status_name(error.status) : error.message.c_str();
}

QImage wholeImage(cdrpicture::Drawing& drawing, cdrpicture::Error* error) {
    const auto& d = drawing.description();
    *error = drawing.deliverable();
    if (error->failed()) return {};
    QImage image = newImage(pictureSize(d), imageFormatOf(d));
    if (image.isNull()) return noRoom(pictureSize(d), error);
    // One band of every row, straight into the picture; the band in which
    // the rows stop short ends the read.
    cdrpicture::Error result;
    cdrp_band band{};
    while (drawing.nextBand(formOf(image.format()), image.bits(), static_cast<size_t>(image.bytesPerLine()),
                            d.height, &band, &result) == 1) {
    }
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
    *error = drawing.deliverable();
    if (error->failed()) return {};
    QImage image = newImage(size, QImage::Format_RGB888);
    if (image.isNull()) return noRoom(size, error);
    const cdrpicture::Error result = drawing.readScaled(CDRP_FORM_RGB8, size.width(), size.height(), image.bits(),
                                                        static_cast<size_t>(image.bytesPerLine()));
    return outcome(std::move(image), result, error);
}

}  // namespace cdrqt

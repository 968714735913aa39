/*
 * Turns an opened drawing into a QImage, either whole in the format matching its stored pixels or
 * shrunk as RGB888. Both readers ask the drawing whether its picture can be delivered before they
 * allocate, then let the library write rows straight into the image's memory. The read's result
 * goes through one last step, which swaps a failed read's image for a null one and a reason. One
 * pixel limit serves both opening and sizes asked of Qt.
 */
#include "drawing_image.h"

#include <QVector>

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

QImage noMemory(const QSize& size, cdrpicture::Error* error) {
    error->status = CDRP_NO_MEMORY;
    error->message = "a picture of " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                     " pixels is more than can be held";
    return {};
}

// Rows that stop short count as a failure here: an application gets a
// picture or an error, never one with blank rows.
QImage outcome(QImage image, const cdrpicture::Error& result, cdrpicture::Error* error) {
    *error = result;
    if (result.status == CDRP_OK) return image;
    // A message from the library is kept; this text fills in when a failed status came without
    // one.
    if (error->message.empty()) error->message = "its preview's rows stop short";
    return {};
}

}  // namespace

cdrpicture::Options readOptions() {
    cdrpicture::Options options;
    options.maxPixels = pixelLimit();
    return options;
}

// Qt 5 has no allocation limit of QImageReader's to honour: the library's
// default is the limit.
qint64 pixelLimit() { return CDRP_DEFAULT_MAX_PIXELS; }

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

QImage wholeImage(cdrpicture::Drawing& drawing, cdrpicture::Error* error) {
    const auto& d = drawing.description();
    *error = drawing.deliverable();
    if (error->failed()) return {};
    QImage image(pictureSize(d), imageFormatOf(d));
    // QImage reports a failed allocation by being null, so this has to come before bits() is
    // handed to the library.
    if (image.isNull()) return noMemory(pictureSize(d), error);
    // The form is derived from the image just made, so that both sides agree on the layout. The
    // stride is Qt's, which pads rows to 4 bytes: 9 pixels of RGB888 are 27 bytes in a line of 28.
    const cdrpicture::Error result =
        drawing.readPicture(formOf(image.format()), image.bits(), static_cast<size_t>(image.bytesPerLine()));
    if (d.indexed()) {
        QVector<QRgb> table(d.paletteEntries);
        for (int i = 0; i < d.paletteEntries; ++i) {
            // Three bytes an entry, red first: entry 2 starts at byte 6.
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
    QImage image(size, QImage::Format_RGB888);
    if (image.isNull()) return noMemory(size, error);
    const cdrpicture::Error result = drawing.readScaled(CDRP_FORM_RGB8, size.width(), size.height(), image.bits(),
                                                        static_cast<size_t>(image.bytesPerLine()));
    return outcome(std::move(image), result, error);
}

}  // namespace cdrqt

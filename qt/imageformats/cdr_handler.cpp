#include "cdr_handler.h"

#include <QFileDevice>
#include <QIODevice>
#include <QImage>
#include <QLoggingCategory>
#include <QVariant>

#include <new>

#include "drawing_image.h"

// On by default for warnings: QImageReader's own errorString() is generic,
// so a failed read says why here.
Q_LOGGING_CATEGORY(lcCdrImage, "cdrreader.imageformat", QtWarningMsg)

namespace {

// The device as the library's source. One that cannot seek is read
// forwards only (the library keeps what it needs to go back to the
// preview's header); one that can is read from where the drawing starts.
cdrpicture::Source sourceOf(QIODevice* dev, qint64 start) {
    cdrpicture::Source source;
    source.read = [dev](void* dest, size_t count) -> int64_t {
        try {
            return dev->read(static_cast<char*>(dest), static_cast<qint64>(count));
        } catch (...) {
            return -1;
        }
    };
    if (dev->isSequential()) return source;
    source.seek = [dev, start](int64_t position) {
        // The library takes a refused position as one past the end, where
        // reads give nothing; a QBuffer asked to go there would warn.
        if (position < 0 || position > dev->size() - start) return false;
        try {
            return dev->seek(start + position);
        } catch (...) {
            return false;
        }
    };
    return source;
}

}  // namespace

CdrHandler::CdrHandler() = default;
CdrHandler::~CdrHandler() = default;

bool CdrHandler::canRead(QIODevice* device) {
    if (!device) return false;
    const QByteArray head = device->peek(CDRP_SIGNATURE_BYTES);
    return cdrpicture::looksLikeDrawing(head.constData(), static_cast<size_t>(head.size()));
}

bool CdrHandler::canRead() const {
    if (read_) return false;
    // Once reading has begun the device has moved on from the start.
    if (opened_ ? !recognised_ : !canRead(device())) return false;
    setFormat("cdr");
    return true;
}

int CdrHandler::imageCount() const { return (opened_ ? recognised_ : canRead(device())) ? 1 : 0; }

bool CdrHandler::jumpToNextImage() { return false; }

bool CdrHandler::open() const {
    if (opened_) return drawing_ != nullptr;
    opened_ = true;
    QIODevice* dev = device();
    try {
        if (!dev) {
            openError_.status = CDRP_BAD_ARGUMENT;
            openError_.message = "no device to read from";
            return false;
        }
        recognised_ = canRead(dev);
        start_ = dev->isSequential() ? 0 : dev->pos();
        drawing_ = cdrpicture::Drawing::openSource(sourceOf(dev, start_), cdrqt::readOptions(), &openError_);
    } catch (const std::bad_alloc&) {
        drawing_.reset();
        openError_ = cdrqt::noMemory();
    }
    return drawing_ != nullptr;
}

QSize CdrHandler::pictureSize() const {
    if (!open()) return {};
    // A preview stored top row first has a size (positive, as described)
    // though it is not delivered; one over the pixel limit or without
    // pixels gives none, so that nobody allocates for it.
    const cdrpicture::Error error = drawing_->deliverable();
    if (error.failed() && error.status != CDRP_TOP_DOWN) return {};
    return cdrqt::pictureSize(drawing_->description());
}

QSize CdrHandler::targetSize() const {
    return scaledSize_.isValid() && !scaledSize_.isEmpty() ? scaledSize_ : pictureSize();
}

void CdrHandler::warn(const cdrpicture::Error& error) const {
    try {
        // The file's name where the device is one; Qt gives no other.
        auto* file = qobject_cast<QFileDevice*>(device());
        const QString name = file && !file->fileName().isEmpty() ? file->fileName() : QStringLiteral("drawing");
        qCWarning(lcCdrImage, "%s: %s", qUtf8Printable(name), cdrqt::reasonOf(error));
    } catch (...) {
        // Nothing more can be said without memory.
    }
}

bool CdrHandler::read(QImage* image) {
    // The drawing's one picture is given once, as a file's device is read
    // once; a reader that asks again gets nothing.
    if (read_) return false;
    read_ = true;
    try {
        return readPicture(image);
    } catch (const std::bad_alloc&) {
        // Allocations of Qt's and the library's C++ side that fail throw;
        // QImageReader gets a null image and the reason, as for any refusal.
        warn(cdrqt::noMemory());
        return false;
    }
}

bool CdrHandler::readPicture(QImage* image) {
    if (!open()) {
        warn(openError_);
        return false;
    }
    cdrpicture::Error error = drawing_->deliverable();
    if (error.failed()) {
        warn(error);
        return false;
    }
    const QSize full = pictureSize(), target = targetSize();
    QImage picture;
    if (target.width() <= full.width() && target.height() <= full.height() && target != full) {
        picture = cdrqt::shrunkImage(*drawing_, target, &error);
    } else if (target == full || cdrqt::sizeWithinLimit(target, &error)) {
        picture = cdrqt::wholeImage(*drawing_, &error);
        // Area averaging only shrinks; a larger asked size, within the
        // pixel limit, is Qt's scaling of the whole picture.
        if (!picture.isNull() && target != full) {
            picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB888);
            if (picture.isNull()) error = cdrqt::noMemory();
        }
    }
    if (picture.isNull()) {
        warn(error);
        return false;
    }
    // The stored form, as QImageReader::text() gives it before reading.
    const auto& d = drawing_->description();
    picture.setText(QStringLiteral("BitsPerPixel"), QString::number(d.storedBits));
    picture.setText(QStringLiteral("Compression"), QString::fromStdString(cdrpicture::compressionName(d.compression)));
    *image = std::move(picture);
    return true;
}

QVariant CdrHandler::option(ImageOption option) const {
    try {
        switch (option) {
            case Size: {
                const QSize size = pictureSize();
                return size.isValid() ? QVariant(size) : QVariant();
            }
            case ImageFormat:
                if (!pictureSize().isValid()) return {};
                return targetSize() == pictureSize() ? cdrqt::imageFormatOf(drawing_->description())
                                                     : QImage::Format_RGB888;
            case ScaledSize: return scaledSize_;
            case Description: {
                if (!open()) return {};
                const auto& d = drawing_->description();
                return QStringLiteral("BitsPerPixel: %1\n\nCompression: %2")
                    .arg(d.storedBits)
                    .arg(QString::fromStdString(cdrpicture::compressionName(d.compression)));
            }
            default: return {};
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void CdrHandler::setOption(ImageOption option, const QVariant& value) {
    if (option == ScaledSize) scaledSize_ = value.toSize();
}

bool CdrHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ImageFormat || option == ScaledSize || option == Description;
}

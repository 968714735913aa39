#include "cdr_handler.h"

#include <QFileDevice>
#include <QIODevice>
#include <QImage>
#include <QLoggingCategory>
#include <QVariant>

#include "drawing_image.h"

// On by default for warnings: QImageReader's own errorString() is generic,
// so a failed read says why here.
Q_LOGGING_CATEGORY(lcCdrImage, "cdrreader.imageformat", QtWarningMsg)

CdrHandler::CdrHandler() = default;
CdrHandler::~CdrHandler() = default;

bool CdrHandler::canRead(QIODevice* device) {
    if (!device) return false;
    const QByteArray head = device->peek(CDRP_SIGNATURE_BYTES);
    return cdrpicture::looksLikeDrawing(head.constData(), static_cast<size_t>(head.size()));
}

bool CdrHandler::canRead() const {
    // Once reading has begun the device has moved on from the start.
    if (opened_ ? !recognised_ : !canRead(device())) return false;
    setFormat("cdr");
    return true;
}

bool CdrHandler::open() const {
    if (opened_) return drawing_ != nullptr;
    opened_ = true;
    QIODevice* dev = device();
    if (!dev) {
        openError_.status = CDRP_BAD_ARGUMENT;
        openError_.message = "no device to read from";
        return false;
    }
    recognised_ = canRead(dev);
    const cdrpicture::Options options = cdrqt::readOptions();
    if (dev->isSequential()) {
        // A pipe or socket cannot go back to the preview's header: hold it all.
        bytes_ = dev->readAll();
        drawing_ = cdrpicture::Drawing::openMemory(bytes_.constData(), static_cast<size_t>(bytes_.size()),
                                                   options, &openError_);
        return drawing_ != nullptr;
    }
    start_ = dev->pos();
    cdrpicture::Source source;
    source.read = [dev](void* dest, size_t count) -> int64_t {
        return dev->read(static_cast<char*>(dest), static_cast<qint64>(count));
    };
    source.seek = [dev, start = start_](int64_t position) { return dev->seek(start + position); };
    drawing_ = cdrpicture::Drawing::openSource(std::move(source), options, &openError_);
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

void CdrHandler::warn(const std::string& reason) const {
    auto* file = qobject_cast<QFileDevice*>(device());
    const QString name = file && !file->fileName().isEmpty() ? file->fileName() : QStringLiteral("drawing");
    qCWarning(lcCdrImage, "%s: %s", qUtf8Printable(name),
              reason.empty() ? "the picture could not be read" : reason.c_str());
}

bool CdrHandler::read(QImage* image) {
    if (!open()) {
        warn(openError_.message);
        return false;
    }
    cdrpicture::Error error = drawing_->deliverable();
    if (error.failed()) {
        warn(error.message);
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
        }
    }
    if (picture.isNull()) {
        warn(error.message);
        return false;
    }
    *image = std::move(picture);
    return true;
}

QVariant CdrHandler::option(ImageOption option) const {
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
}

void CdrHandler::setOption(ImageOption option, const QVariant& value) {
    if (option == ScaledSize) scaledSize_ = value.toSize();
}

bool CdrHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ImageFormat || option == ScaledSize || option == Description;
}

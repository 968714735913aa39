// Reads a drawing's preview for QImageReader through the picture library.
// Built for Qt 5 and Qt 6 from this source.
#pragma once

#include <QImageIOHandler>
#include <QSize>

#include <memory>

#include "cdrpicture.hpp"

class CdrHandler : public QImageIOHandler {
public:
    CdrHandler();
    ~CdrHandler() override;

    // True when the device starts with the library's drawing signature;
    // peeks, so the device's position stays.
    static bool canRead(QIODevice* device);

    // A drawing holds one picture: canRead() is true until it has been
    // read, and there is no next one.
    bool canRead() const override;
    bool read(QImage* image) override;
    int imageCount() const override;
    bool jumpToNextImage() override;

    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;
    bool supportsOption(ImageOption option) const override;

private:
    // Opens the drawing on first use; size and format come from its
    // description alone, before any row is read.
    bool open() const;
    QSize pictureSize() const;
    QSize targetSize() const;
    bool readPicture(QImage* image);
    void warn(const cdrpicture::Error& error) const;

    mutable std::unique_ptr<cdrpicture::Drawing> drawing_;
    mutable cdrpicture::Error openError_;
    mutable bool opened_ = false;
    mutable bool recognised_ = false;  // the device started like a drawing when opened
    mutable qint64 start_ = 0;         // where the drawing starts in a device that can seek
    bool read_ = false;                // read() has been called: the one picture is taken
    QSize scaledSize_;
};

// Reads a drawing's preview for QImageReader through the picture library.
#pragma once

#include <QByteArray>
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

    bool canRead() const override;
    bool read(QImage* image) override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;
    bool supportsOption(ImageOption option) const override;

private:
    // Opens the drawing on first use; size and format come from its
    // description alone, before any row is read.
    bool open() const;
    QSize pictureSize() const;
    QSize targetSize() const;
    void warn(const std::string& reason) const;

    mutable std::unique_ptr<cdrpicture::Drawing> drawing_;
    mutable cdrpicture::Error openError_;
    mutable bool opened_ = false;
    mutable bool recognised_ = false;  // the device started like a drawing when opened
    mutable QByteArray bytes_;  // a sequential device's whole content
    mutable qint64 start_ = 0;  // where the drawing starts in the device
    QSize scaledSize_;
};

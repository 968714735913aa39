// Thumbnails of drawings for KIO (Dolphin, the file dialogs): the preview
// scaled by area averaging to fit the asked size, never enlarged.
#include <KIO/ThumbnailCreator>
#include <KPluginFactory>

#include <QFile>
#include <QImage>
#include <QLoggingCategory>

#include "drawing_image.h"

Q_LOGGING_CATEGORY(lcCdrThumbnail, "cdrreader.thumbnail", QtWarningMsg)

namespace {

// The picture's size shrunk to fit within box, keeping its shape.
QSize fitted(const QSize& picture, const QSize& box) {
    if (box.isEmpty() || (picture.width() <= box.width() && picture.height() <= box.height())) return picture;
    return picture.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

}  // namespace

class CdrThumbnail : public KIO::ThumbnailCreator {
    Q_OBJECT

public:
    CdrThumbnail(QObject* parent, const QVariantList& args) : KIO::ThumbnailCreator(parent, args) {}

    KIO::ThumbnailResult create(const KIO::ThumbnailRequest& request) override {
        const QString path = request.url().toLocalFile();
        cdrpicture::Error error;
        auto drawing = cdrpicture::Drawing::openPath(QFile::encodeName(path).toStdString(), {}, &error);
        if (drawing) error = drawing->deliverable();
        if (!drawing || error.failed()) return fail(path, error);

        const QSize whole = cdrqt::pictureSize(drawing->description());
        const QSize size = fitted(whole, request.targetSize());
        const QImage thumbnail =
            size == whole ? cdrqt::wholeImage(*drawing, &error) : cdrqt::shrunkImage(*drawing, size, &error);
        if (thumbnail.isNull()) return fail(path, error);
        return KIO::ThumbnailResult::pass(thumbnail);
    }

private:
    static KIO::ThumbnailResult fail(const QString& path, const cdrpicture::Error& error) {
        qCWarning(lcCdrThumbnail, "%s: %s", qUtf8Printable(path), error.message.c_str());
        return KIO::ThumbnailResult::fail();
    }
};

K_PLUGIN_CLASS_WITH_JSON(CdrThumbnail, "cdrthumbnail.json")

#include "cdr_thumbnail.moc"

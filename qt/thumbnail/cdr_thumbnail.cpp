// Thumbnails of drawings for KIO (Dolphin, the file dialogs): the preview
// scaled by area averaging to fit the asked size, never enlarged.
#include <KIO/ThumbnailCreator>
#include <KPluginFactory>

#include <QFile>
#include <QImage>
#include <QLoggingCategory>

#include <algorithm>
#include <new>

#include "drawing_image.h"

Q_LOGGING_CATEGORY(lcCdrThumbnail, "cdrreader.thumbnail", QtWarningMsg)

class CdrThumbnail : public KIO::ThumbnailCreator {
    Q_OBJECT

public:
    CdrThumbnail(QObject* parent, const QVariantList& args) : KIO::ThumbnailCreator(parent, args) {}

    KIO::ThumbnailResult create(const KIO::ThumbnailRequest& request) override {
        const QString path = request.url().toLocalFile();
        try {
            return thumbnailOf(path, request.targetSize());
        } catch (const std::bad_alloc&) {
            // As for any refusal: no thumbnail, and why.
            return fail(path, cdrqt::noMemory());
        }
    }

private:
    static KIO::ThumbnailResult thumbnailOf(const QString& path, const QSize& box) {
        cdrpicture::Error error;
        auto drawing =
            cdrpicture::Drawing::openPath(QFile::encodeName(path).toStdString(), cdrqt::readOptions(), &error);
        if (drawing) error = drawing->deliverable();
        if (!drawing || error.failed()) return fail(path, error);

        const QSize whole = cdrqt::pictureSize(drawing->description());
        // KIO asks for a square; the longer side fits its shorter side.
        QSize size = whole;
        if (!box.isEmpty()) {
            int32_t width = 0, height = 0;
            cdrp_fit_within(whole.width(), whole.height(), std::min(box.width(), box.height()), &width, &height);
            size = QSize(width, height);
        }
        const QImage thumbnail =
            size == whole ? cdrqt::wholeImage(*drawing, &error) : cdrqt::shrunkImage(*drawing, size, &error);
        if (thumbnail.isNull()) return fail(path, error);
        return KIO::ThumbnailResult::pass(thumbnail);
    }

    static KIO::ThumbnailResult fail(const QString& path, const cdrpicture::Error& error) {
        try {
            qCWarning(lcCdrThumbnail, "%s: %s", qUtf8Printable(path), cdrqt::reasonOf(error));
        } catch (...) {
            // Nothing more can be said without memory.
        }
        return KIO::ThumbnailResult::fail();
    }
};

// Builds the plugin factory and embeds the JSON metadata, which KIO can read without creating the
// plugin.
K_PLUGIN_CLASS_WITH_JSON(CdrThumbnail, "cdrthumbnail.json")

#include "cdr_thumbnail.moc"

// The KIO thumbnail plugin: its metadata, its create() called in this
// process, and thumbnails made the way Dolphin asks for them, through
// KIO::filePreview and KIO's thumbnail worker; and the viewer's desktop
// entry among the applications KDE offers for drawings.
#include <KApplicationTrader>
#include <KFileItem>
#include <KIO/PreviewJob>
#include <KIO/ThumbnailCreator>
#include <KPluginFactory>
#include <KPluginMetaData>
#include <KSycoca>

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QIcon>
#include <QSet>
#include <QMimeDatabase>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "fixtures.h"

using namespace cdrqt;

namespace {

// Serves both as the id the metadata is looked up by and as the one entry in the list of plugins a
// preview job may use.
const QString kPluginId = QStringLiteral("cdrthumbnail");

// Searches kf5/thumbcreator below Qt's plugin paths. When nothing is found the data is invalid
// rather than an error, so metadata() checks isValid() first.
KPluginMetaData pluginData() {
    return KPluginMetaData::findPluginById(QStringLiteral("kf5/thumbcreator"), kPluginId);
}

QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB888); }

// What a run of KIO::filePreview gave for one file.
struct Preview {
    bool done = false;
    bool failed = false;
    QImage image;
};

// Unscaled: the worker's picture as the plugin made it; ScaledAndCached:
// as Dolphin asks, through the thumbnail cache.
Preview previewOf(const QString& path, const QSize& size, KIO::PreviewJob::ScaleType scale) {
    const QStringList plugins{kPluginId};
    // The job may use this plugin alone, so no other thumbnailer can supply the picture. It starts
    // by itself once the event loop runs, which leaves time to set the scale type and connect the
    // signals below.
    KIO::PreviewJob* job = KIO::filePreview(KFileItemList{KFileItem(QUrl::fromLocalFile(path))}, size, &plugins);
    job->setScaleType(scale);
    Preview out;
    // The handlers write to the local out by reference. It outlives them because loop.exec()
    // returns only after the job's result, which comes after its previews and failures.
    QObject::connect(job, &KIO::PreviewJob::gotPreview, [&out](const KFileItem&, const QPixmap& pixmap) {
        out.image = pixmap.toImage();
    });
    QObject::connect(job, &KIO::PreviewJob::failed, [&out](const KFileItem&) { out.failed = true; });
    QEventLoop loop;
    // The result comes once for the whole job, also when the file got no preview; done and failed
    // are therefore kept apart.
    QObject::connect(job, &KJob::result, &loop, [&] {
        out.done = true;
        loop.quit();
    });
    loop.exec();
    return out;
}

}  // namespace

class ThumbnailTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    // Runs once for each data-driven test, so the files are written again under the same names.
    void addCases() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QImage>("expected");  // null: no thumbnail
        // The sample rows show the arithmetic: 160 x 2 and 64 x 5 both make a longer side of 320,
        // so each expected pixel is the mean of a whole block.
        QTest::addColumn<int>("factor");       // block average that gives expected, 1: exact
        const QImage sample = sampleExpected();
        const auto at = [this](const QString& name, const QByteArray& bytes) {
            const QString path = dir_.filePath(name);
            if (!writeFile(path, bytes)) qFatal("cannot write %s", qPrintable(path));
            return path;
        };
        const QString samplePath = at(QStringLiteral("sample.cdr"), sampleDrawing());

        QTest::newRow("sample at 160") << samplePath << QSize(160, 160) << blockAverage(sample, 2) << 2;
        QTest::newRow("sample at 64") << samplePath << QSize(64, 64) << blockAverage(sample, 5) << 5;
        // The asked 512 is larger than the picture, so it has to come back in its own size with
        // its pixels unchanged.
        QTest::newRow("sample never enlarged") << samplePath << QSize(512, 512) << sample << 1;
        // Known by its content alone, as KIO finds its MIME type.
        QTest::newRow("no suffix") << at(QStringLiteral("drawing"), sampleDrawing()) << QSize(160, 160)
                                   << blockAverage(sample, 2) << 2;
        // Without a fixtures directory these rows are left out and the rest of the table still
        // runs.
        if (!fixturesDir().isEmpty()) {
            for (const QString& name : {QStringLiteral("form-pal1"), QStringLiteral("form-rgb24")}) {
                QTest::newRow(qPrintable(name)) << at(name + QStringLiteral(".cdr"), fixtureDrawing(name))
                                                << QSize(128, 128) << fixturePicture(name) << 1;
            }
        }
        // Within the library's pixel limit, however large a whole picture.
        QImage white(256, 256, QImage::Format_RGB888);
        white.fill(Qt::white);
        // 8200 / 256 is about 32.03, so no whole block average could give the expected picture. An
        // all-white one stays white under any averaging and can be compared exactly.
        QTest::newRow("8200 x 8200 1-bit") << at(QStringLiteral("large.cdr"), monoDrawing(8200, 8200))
                                           << QSize(256, 256) << white << 1;
        // A null expected image makes the tests look for a failure; compare() is then not called
        // and the factor 0 is not used.
        QTest::newRow("cut short") << at(QStringLiteral("cut.cdr"), sampleDrawing().left(5000)) << QSize(128, 128)
                                   << QImage() << 0;
        // The length is given because the bytes contain NULs; without it the array would end after
        // "RIFF".
        QTest::newRow("no preview") << at(QStringLiteral("words.cdr"), QByteArray("RIFF\0\0\0\0CDR9 and words", 23))
                                    << QSize(128, 128) << QImage() << 0;
        // Only the path is made here; no file is written under it.
        QTest::newRow("not there") << dir_.filePath(QStringLiteral("missing.cdr")) << QSize(128, 128) << QImage()
                                   << 0;
    }

    // A failing check returns from this function only, not from the test that called it, so
    // callers have it as their last step.
    static void compare(const QImage& got, const QImage& expected, int factor) {
        QCOMPARE(got.size(), expected.size());
        // An averaged picture may differ by 1 per channel, which leaves room for rounding; with
        // factor 1 every pixel must match.
        QVERIFY2(largestDifference(rgb(got), expected) <= (factor == 1 ? 0 : 1), "pixels differ");
    }

    bool viewerEntered_ = false;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
#ifdef CDR_VIEWER_DESKTOP_FILE
        // In place before KDE's service cache is first built (on first use,
        // in the session's private cache folder), as if installed earlier;
        // its TryExec finds cdrview on the PATH, as installed.
        qputenv("PATH", QByteArray(CDR_VIEWER_DIR ":") + qgetenv("PATH"));
        const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_DATA_HOME") && apps.startsWith(qEnvironmentVariable("XDG_DATA_HOME")),
                 "the applications folder is not the test's own (run-session.sh sets XDG_DATA_HOME)");
        QVERIFY(QDir().mkpath(apps));
        QFile::remove(apps + QStringLiteral("/cdrview.desktop"));
        viewerEntered_ = QFile::copy(QStringLiteral(CDR_VIEWER_DESKTOP_FILE), apps + QStringLiteral("/cdrview.desktop"));
        // Its icon where an installed one lies, in the hicolor theme.
        const QString icons = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                              QStringLiteral("/icons/hicolor/scalable/apps");
        QVERIFY(QDir().mkpath(icons));
        QFile::remove(icons + QStringLiteral("/cdrview.svg"));
        QVERIFY(QFile::copy(QStringLiteral(CDR_VIEWER_ICON), icons + QStringLiteral("/cdrview.svg")));
#endif
    }

    void metadata() {
        const KPluginMetaData data = pluginData();
        QVERIFY2(data.isValid(), "no cdrthumbnail plugin below QT_PLUGIN_PATH's kf5/thumbcreator");
        QCOMPARE(data.pluginId(), kPluginId);
        QVERIFY(data.mimeTypes().contains(QStringLiteral("image/x-cdr")));
        const QString canonical = canonicalMimeType();
        if (canonical.isEmpty()) QSKIP("the build found no type for drawings but image/x-cdr");
        // KIO compares exact names: the type shared-mime-info gives *.cdr files.
        QVERIFY(data.mimeTypes().contains(canonical));
        // Matches by extension alone, so drawing.cdr need not exist.
        QCOMPARE(QMimeDatabase().mimeTypeForFile(QStringLiteral("drawing.cdr"), QMimeDatabase::MatchExtension).name(),
                 canonical);
        QVERIFY(KIO::PreviewJob::availablePlugins().contains(kPluginId));
    }

    void createdInProcess_data() { addCases(); }
    void createdInProcess() {
        QFETCH(QString, path);
        QFETCH(QSize, asked);
        QFETCH(QImage, expected);
        QFETCH(int, factor);
        // No parent is passed, so the unique_ptr below is the plugin's sole owner.
        const auto made = KPluginFactory::instantiatePlugin<KIO::ThumbnailCreator>(pluginData());
        QVERIFY2(made.plugin, qPrintable(made.errorString));
        const std::unique_ptr<KIO::ThumbnailCreator> creator(made.plugin);
        // The last two arguments are the device pixel ratio and the sequence index. The plugin's
        // create() reads just the URL and the size.
        const KIO::ThumbnailResult result =
            creator->create(KIO::ThumbnailRequest(QUrl::fromLocalFile(path), asked, canonicalMimeType(), 1.0, 0));
        QCOMPARE(result.isValid(), !expected.isNull());
        if (!expected.isNull()) compare(result.image(), expected, factor);
    }

    void filePreview_data() { addCases(); }
    void filePreview() {
#ifdef CDR_SANITIZED
        QSKIP("KIO's thumbnail worker is not built with the sanitizers, so it cannot load this build's plugin");
#endif
        QFETCH(QString, path);
        QFETCH(QSize, asked);
        QFETCH(QImage, expected);
        QFETCH(int, factor);
        // Unscaled keeps KIO from resizing the picture, which would spoil the comparison of size
        // and pixels.
        const Preview preview = previewOf(path, asked, KIO::PreviewJob::Unscaled);
        QVERIFY(preview.done);
        QCOMPARE(preview.failed, expected.isNull());
        QCOMPARE(preview.image.isNull(), expected.isNull());
        if (!expected.isNull()) compare(preview.image, expected, factor);
    }

    void cachedAsDolphinAsks() {
#ifdef CDR_SANITIZED
        QSKIP("KIO's thumbnail worker is not built with the sanitizers, so it cannot load this build's plugin");
#endif
        const QString path = dir_.filePath(QStringLiteral("cached.cdr"));
        QVERIFY(writeFile(path, sampleDrawing()));
        // The sample's 4:3 shape fitted to 128 gives 128 x 96.
        const Preview preview = previewOf(path, QSize(128, 128), KIO::PreviewJob::ScaledAndCached);
        QVERIFY(!preview.failed);
        QCOMPARE(preview.image.size(), QSize(128, 96));
        // Into the private cache, under the name every desktop looks for.
        const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
        // The cache names a thumbnail by the MD5 of the file's encoded URI, in hex; "normal" holds
        // those of up to 128 pixels a side.
        const QString cached = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                               QStringLiteral("/thumbnails/normal/") +
                               QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
                               QStringLiteral(".png");
        // The variable is tested for being empty first, as every path starts with an empty prefix.
        QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_CACHE_HOME") && cached.startsWith(qEnvironmentVariable("XDG_CACHE_HOME")),
                 "the thumbnail cache is not the test's own (run-session.sh sets XDG_CACHE_HOME)");
        const QImage stored(cached);
        QVERIFY2(!stored.isNull(), qPrintable(cached));
        QCOMPARE(stored.size(), QSize(128, 96));
        QCOMPARE(stored.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(uri));
    }

    // The desktop entry's icon, found by name in the icon theme and drawn.
    void viewerIconFound() {
#ifndef CDR_VIEWER_DESKTOP_FILE
        QSKIP("cdrview is not part of this build");
#else
        // hicolor: the theme every icon theme falls back to (Qt's offscreen
        // platform names none of its own).
        if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
        // The user's icon folder, where initTestCase put it, is searched as
        // the icon theme specification has it (Qt took its list before the
        // folder was made).
        const QString userIcons =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icons");
        if (!QIcon::themeSearchPaths().contains(userIcons)) {
            QIcon::setThemeSearchPaths(QStringList{userIcons} + QIcon::themeSearchPaths());
        }
        const QIcon icon = QIcon::fromTheme(QStringLiteral("cdrview"));
        QVERIFY2(!icon.isNull(), "no icon cdrview in the icon theme");
        const QImage drawn = icon.pixmap(48, 48).toImage();
        QCOMPARE(drawn.size(), QSize(48, 48));
        QSet<QRgb> colours;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) colours.insert(drawn.pixel(x, y));
        }
        QVERIFY2(colours.size() > 4, qPrintable(QStringLiteral("the icon is drawn in %1 colours").arg(colours.size())));
#endif
    }

    // Dolphin's "Open With" for a drawing lists cdrview once its desktop
    // entry is in the user's applications folder (private here).
    void viewerOfferedForDrawings() {
#ifndef CDR_VIEWER_DESKTOP_FILE
        QSKIP("cdrview is not part of this build");
#else
        QVERIFY2(viewerEntered_, "the desktop entry is not in the test's applications folder");
        KSycoca::self()->ensureCacheValid();
        const QStringList types = QStringLiteral(CDR_MIME_TYPES).split(QLatin1Char(' '));
        QVERIFY(!types.isEmpty());
        for (const QString& type : types) {
            QStringList offered;
            for (const KService::Ptr& service : KApplicationTrader::queryByMimeType(type)) {
                offered.append(service->desktopEntryName());
            }
            QVERIFY2(offered.contains(QStringLiteral("cdrview")),
                     qPrintable(type + QStringLiteral(": ") + offered.join(QLatin1Char(' '))));
        }
#endif
    }
};

// Supplies main() with a GUI application object, which the QPixmap in previewOf() needs.
QTEST_MAIN(ThumbnailTest)
#include "thumbnail_test.moc"

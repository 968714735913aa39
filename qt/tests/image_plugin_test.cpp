// The image-format plugin as applications meet it: through QImageReader,
// with QT_PLUGIN_PATH pointing at the build tree's plugin folder.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMovie>
#include <QMutex>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "cdrpicture.hpp"
#include "fixtures.h"
#include "manifest.h"
#include "pipe.h"

using namespace cdrqt;

// QtTest keeps column values in QVariant-like storage, which needs the type known to Qt's
// meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QImage::Format)

namespace {

// What the plugin says through its logging category, kept for the tests,
// and what Qt's devices say of the plugin's use of them (a QBuffer asked
// to go past its end).
QMutex warningsLock;
// Appended to by the message handler and emptied by takeWarnings(), both under warningsLock, since
// messages can come from several threads at once.
QStringList warnings;
QStringList deviceWarnings;
// Set by initTestCase() and put back by cleanupTestCase(); meanwhile it receives what the handler
// below does not swallow.
QtMessageHandler previousHandler = nullptr;

void keepPluginMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category && qstrcmp(context.category, "cdrreader.imageformat") == 0) {
        QMutexLocker lock(&warningsLock);
        warnings.append(text);
        return;
    }
    // Qt's devices give no category of their own to go by, so their messages are picked out by how
    // the text begins. The lock ends with this block, before the previous handler is called.
    if (text.startsWith(QLatin1String("QBuffer::")) || text.startsWith(QLatin1String("QIODevice::"))) {
        QMutexLocker lock(&warningsLock);
        deviceWarnings.append(text);
    }
    previousHandler(type, context, text);
}

// Hands over the list and leaves an empty one, so a caller sees just what was logged since the
// last call. Call it once per read and keep the result: a second call finds nothing.
QStringList takeWarnings() {
    QMutexLocker lock(&warningsLock);
    return std::exchange(warnings, {});
}

QStringList takeDeviceWarnings() {
    QMutexLocker lock(&warningsLock);
    return std::exchange(deviceWarnings, {});
}

QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB888); }


// Overwrites four existing bytes, lowest first, as the drawing stores its numbers: 320 becomes 40
// 01 00 00. The array must reach at least to at + 3.
void put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// Where examples/sample.cdr keeps its preview's fields.
constexpr int kHeaderSize = 34, kWidth = 38, kHeight = 42, kColoursUsed = 66, kPixels = 34 + 40 + 1024;

// The shared fixtures (CDR_FIXTURES): each drawing, the outcome of reading
// its whole picture and its message.
struct FixtureRow {
    QString name;
    QString status;  // the status's token: OK, ENDED_EARLY, ...
    QSize size;      // invalid when the drawing does not open
    QString message;
};

// The manifest's rows (hostile: only those named hostile-*); empty without
// a fixtures folder. A manifest that cannot be read is a failure.
QList<FixtureRow> fixtureRows(bool hostile) {
    QList<FixtureRow> rows;
    if (fixturesDir().isEmpty()) return rows;
    std::string error;
    for (const cdrfixtures::Row& r : cdrfixtures::readManifest(cdrfixtures::folder(), &error)) {
        if (hostile != r.hostile()) continue;
        // A drawing that does not open has no size to compare, so its row carries an invalid
        // QSize.
        const QSize size = r.opens() ? QSize(int(r.width), int(r.height)) : QSize();
        rows.append({QString::fromStdString(r.name), QString::fromStdString(r.statusId), size,
                     QString::fromStdString(r.message)});
    }
    // The manifest is read once, before the loop's first turn, so the error is settled by now.
    // Rows gathered from a manifest that failed part way are thrown away with the run.
    if (!error.empty()) qFatal("%s", error.c_str());
    return rows;
}

bool looksLikeDrawing(const QByteArray& bytes) {
    return cdrpicture::looksLikeDrawing(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

// QtTest runs the private slots as tests, feeding each from the _data slot of the same name and
// calling init() before every row. Tests share the temporary folder and the two message lists, so
// a test has to take its own warnings before judging them. A failed QVERIFY or QCOMPARE returns
// from its function at once; clean-up that must still happen belongs in a destructor or a scope
// guard.
class ImagePluginTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    int qtDefaultLimit_ = 0;  // Qt 6's allocation limit as the test found it, in megabytes

    // Returns the full path, which is also what the plugin's warnings begin with. A name used
    // again, as by successive rows of one test, replaces the earlier file.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        if (!writeFile(path, bytes)) qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase() {
        // Without the variable, Qt would look for plugins elsewhere, and the tests would fail for
        // want of the plugin or judge another copy of it.
        QVERIFY2(!qEnvironmentVariableIsEmpty("QT_PLUGIN_PATH"), "QT_PLUGIN_PATH names no plugin folder");
        QVERIFY(dir_.isValid());
        previousHandler = qInstallMessageHandler(keepPluginMessages);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        // The fixtures' outcomes are those of the library's own pixel limit:
        // Qt 6's allocation limit is allocationLimit()'s subject alone.
        qtDefaultLimit_ = QImageReader::allocationLimit();
        // Zero turns Qt's limit off, and pixelLimit() then falls back to the library's default.
        // Tests that change the limit have to set it back to 0.
        QImageReader::setAllocationLimit(0);
#endif
    }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    // Empties both lists before each row, so that messages left by a test that failed early are
    // not counted against the next one.
    void init() {
        takeWarnings();
        takeDeviceWarnings();
    }

    void announcesFormatAndMimeTypes() {
        QVERIFY(QImageReader::supportedImageFormats().contains("cdr"));
        const QList<QByteArray> types = QImageReader::supportedMimeTypes();
        QVERIFY(types.contains("image/x-cdr"));
        QVERIFY(QImageReader::imageFormatsForMimeType("image/x-cdr").contains("cdr"));
        const QString canonical = canonicalMimeType();
        // The skip comes after the checks on image/x-cdr, so those still count where no canonical
        // type was found.
        if (canonical.isEmpty()) QSKIP("the build found no type for drawings but image/x-cdr");
        QVERIFY2(types.contains(canonical.toLatin1()), qPrintable(canonical));
        QVERIFY(QImageReader::imageFormatsForMimeType(canonical.toLatin1()).contains("cdr"));
        // Qt's own MIME database resolves the alias to the same name.
        QCOMPARE(QMimeDatabase().mimeTypeForName(QStringLiteral("image/x-cdr")).name(), canonical);
    }

    void sample() {
        QImageReader reader(samplePath());
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        // With no scaled size asked for, the 8-bit preview keeps its palette form; the comparison
        // below needs both sides in RGB888.
        QCOMPARE(image.format(), QImage::Format_Indexed8);
        QCOMPARE(rgb(image), sampleExpected());
        QVERIFY(takeWarnings().isEmpty());
    }

    void sharedCorpus_data() {
        QTest::addColumn<QString>("drawing");
        QTest::addColumn<QString>("expect");
        QTest::addColumn<QString>("reference");
        const QDir shared(QStringLiteral(CDR_SHARED_DIR "/bmpsuite"));
        QFile manifest(shared.filePath(QStringLiteral("MANIFEST.tsv")));
        if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // A placeholder row with an empty path: sharedCorpus() sees it and reports a skip with
            // the reason.
            QTest::newRow("no corpus") << QString() << QString() << QString();
            return;
        }
        manifest.readLine();  // the column names
        while (!manifest.atEnd()) {
            // Trimming takes off the line end, which would otherwise stick to the last column.
            // Each line gives the drawing, what to expect and the reference picture.
            const QStringList f = QString::fromUtf8(manifest.readLine()).trimmed().split(QLatin1Char('\t'));
            if (f.size() < 3) continue;
            // Paths in the manifest are relative to its folder. A dash stands for no reference,
            // which becomes an empty string instead of a path to a file named \"-\".
            QTest::newRow(qPrintable(f[0])) << shared.filePath(f[0]) << f[1]
                                            << (f[2] == QLatin1String("-") ? QString() : shared.filePath(f[2]));
        }
    }
    void sharedCorpus() {
        QFETCH(QString, drawing);
        QFETCH(QString, expect);
        QFETCH(QString, reference);
        if (drawing.isEmpty()) QSKIP("no shared corpus in " CDR_SHARED_DIR "/bmpsuite");
        QImageReader reader(drawing);
        // Asked before read(): QImageReader::format() goes by the handler's canRead(), which is
        // false once the picture has been taken.
        const QByteArray format = reader.format();
        const QImage image = reader.read();
        const QStringList said = takeWarnings();
        if (expect == QLatin1String("rows") || expect == QLatin1String("prefix")) {
            QVERIFY2(!image.isNull(), qPrintable(said.join(QLatin1Char('\n'))));
            const QImage ref(reference, "PPM");
            QVERIFY(!ref.isNull());
            QCOMPARE(image.size(), ref.size());
            QFile f(drawing);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray head = f.read(64);
            // The stored bit count decides which format to expect. A header of 12 bytes, the old
            // core form, has it at 34 + 10 = 44; the longer forms have it at 34 + 14 = 48.
            const int bits = static_cast<uint8_t>(head[34]) == 12 ? static_cast<uint8_t>(head[44])
                                                                   : static_cast<uint8_t>(head[48]);
            // States the rule of imageFormatOf() a second time, on purpose from the raw bytes: 1
            // bit gives Mono, 4 and 8 give Indexed8, and the rest RGB888.
            QCOMPARE(image.format(), bits == 1   ? QImage::Format_Mono
                                     : bits <= 8 ? QImage::Format_Indexed8
                                                 : QImage::Format_RGB888);
            if (expect == QLatin1String("rows")) {
                QCOMPARE(rgb(image), rgb(ref));
            } else {
                // Rows up to the early end code match; the bottom row comes first.
                const QImage got = rgb(image), want = rgb(ref);
                const int last = got.height() - 1;
                QCOMPARE(QByteArray(reinterpret_cast<const char*>(got.constScanLine(last)), got.width() * 3),
                         QByteArray(reinterpret_cast<const char*>(want.constScanLine(last)), want.width() * 3));
            }
        } else if (expect == QLatin1String("refused") || expect == QLatin1String("no-rows")) {
            QVERIFY(image.isNull());
            // QImageReader reports this error when a handler took the file and its read() then
            // returned false, so it shows that the plugin was chosen and refused.
            QCOMPARE(reader.error(), QImageReader::InvalidDataError);
            QCOMPARE(format, QByteArray("cdr"));
            QCOMPARE(said.size(), 1);
        }
        // "safe": anything but a crash (the sanitizer build watches).
    }

    void fixtures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("message");
        // Ordinary and hostile fixtures run through the same checks; hostileClaimsScaled() reads
        // the hostile ones a second time, scaled.
        const QList<FixtureRow> rows = fixtureRows(false) + fixtureRows(true);
        if (rows.isEmpty()) QTest::newRow("no fixtures") << QString() << QString() << QSize() << QString();
        for (const FixtureRow& r : rows) QTest::newRow(qPrintable(r.name)) << r.name << r.status << r.size << r.message;
    }
    // Every fixture from a file, a QBuffer and a sequential device: the
    // same outcome; the manifest's picture, or no image and one warning
    // with the manifest's message. What does not start like a drawing is
    // left to Qt.
    void fixtures() {
        QFETCH(QString, name);
        QFETCH(QString, status);
        QFETCH(QSize, size);
        QFETCH(QString, message);
        if (name.isEmpty()) QSKIP("CDR_FIXTURES names no fixtures folder (the legs set it)");
        QByteArray bytes = fixtureDrawing(name);
        // The library judges the whole file here, while the plugin judges only the bytes it peeks
        // at. The format check in the loop holds the two to the same answer.
        const bool ours = looksLikeDrawing(bytes);
        const QString path = fixturesDir() + QLatin1Char('/') + name + QStringLiteral(".cdr");
        // QBuffer refers to this array and does not copy it, so bytes must stay alive and
        // unchanged until the readers are done.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        Pipe pipe(bytes, 997);
        QImageReader fromFile(path), fromBuffer(&buffer), fromPipe(&pipe);
        struct Way {
            QImageReader* reader;
            QString how;
            QString named;  // the name the warning gives
        };
        // Only the file has a name to report; for the other two, the plugin's warn() finds no
        // QFileDevice and says \"drawing\".
        const Way ways[] = {{&fromFile, QStringLiteral("file"), path},
                            {&fromBuffer, QStringLiteral("buffer"), QStringLiteral("drawing")},
                            {&fromPipe, QStringLiteral("sequential device"), QStringLiteral("drawing")}};
        for (const Way& way : ways) {
            QImageReader* reader = way.reader;
            QCOMPARE(reader->format() == "cdr", ours);
            // A top-down preview's size is known (positive); its rows are refused.
            if (ours && (status == QLatin1String("OK") || status == QLatin1String("TOP_DOWN"))) {
                // The handler's pictureSize() lets a top-down preview through although
                // deliverable() refuses it, so that applications can still lay out space for it.
                QCOMPARE(reader->size(), size);
            }
            // Size and format both open the drawing, and read() goes on with the same one. On the
            // sequential device this matters: the bytes already consumed could not be read again
            // for a second opening.
            const QImage::Format announced = reader->imageFormat();
            const QImage image = reader->read();
            // Taken inside the loop so that each way of reading answers for its own messages
            // alone.
            const QStringList said = takeWarnings();
            if (status == QLatin1String("OK")) {
                QVERIFY2(!image.isNull(), qPrintable(way.how + QStringLiteral(": ") + said.join(QLatin1Char(' '))));
                QCOMPARE(rgb(image), fixturePicture(name));
                // As announced before reading; palette pictures keep their palette.
                QCOMPARE(image.format(), announced);
                // A palette format with an empty colour table would have indices but no colours.
                // RGB888 has no table, so it is left out.
                if (image.format() != QImage::Format_RGB888) QVERIFY(!image.colorTable().isEmpty());
                QVERIFY(said.isEmpty());
            } else if (ours) {
                QVERIFY2(image.isNull(), qPrintable(way.how));
                QCOMPARE(reader->error(), QImageReader::InvalidDataError);
                // Comparing the whole list checks three things at once: exactly one warning, the
                // right name in front, and the manifest's message word for word.
                QCOMPARE(said, QStringList{way.named + QStringLiteral(": ") + message});
            } else {
                QVERIFY2(image.isNull(), qPrintable(way.how));
                QVERIFY(said.isEmpty());
            }
            // The plugin never asks a device for a place it does not have.
            const QStringList device = takeDeviceWarnings();
            QVERIFY2(device.isEmpty(), qPrintable(way.how + QStringLiteral(": ") + device.join(QLatin1Char(' '))));
        }
    }

    void hostileClaimsScaled_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        const QList<FixtureRow> rows = fixtureRows(true);
        if (rows.isEmpty()) QTest::newRow("no fixtures") << QString() << QString() << QString();
        for (const FixtureRow& r : rows) QTest::newRow(qPrintable(r.name)) << r.name << r.status << r.message;
    }
    // Drawings whose headers claim far more than they hold, read for a
    // thumbnail (setScaledSize(256, 256)): each ends (the test runs under a
    // timeout) with the manifest's outcome.
    void hostileClaimsScaled() {
        QFETCH(QString, name);
        QFETCH(QString, status);
        QFETCH(QString, message);
        if (name.isEmpty()) QSKIP("CDR_FIXTURES names no fixtures folder (the legs set it)");
        const QString path = fixturesDir() + QLatin1Char('/') + name + QStringLiteral(".cdr");
        QImageReader reader(path);
        // Setting the size reads nothing. The handler still applies deliverable() to the stored
        // picture first, so a small thumbnail does not excuse a huge claim.
        reader.setScaledSize(QSize(256, 256));
        const QImage image = reader.read();
        const QStringList said = takeWarnings();
        if (status == QLatin1String("OK")) {
            QVERIFY2(!image.isNull(), qPrintable(said.join(QLatin1Char(' '))));
            QVERIFY(image.width() <= 256 && image.height() <= 256);
        } else {
            QVERIFY(image.isNull());
            // Scaling must not change the reason given: the same message is expected here as for a
            // whole read in fixtures().
            QCOMPARE(said, QStringList{path + QStringLiteral(": ") + message});
        }
    }

    void absurdScaledSizes_data() {
        QTest::addColumn<QSize>("size");
        // The product is about 4.6 * 10^18, far past 32 bits, so the limit check has to count
        // pixels in a wider type.
        QTest::newRow("2147483647 x 2147483647") << QSize(2147483647, 2147483647);
        QTest::newRow("100000 x 100000") << QSize(100000, 100000);
        // One side alone is too large. Height 10 is below the sample's 240, but the width is above
        // 320, so the handler treats this as an enlargement and checks it against the limit:
        // 21474836470 pixels.
        QTest::newRow("2147483647 x 10") << QSize(2147483647, 10);
    }
    // Enlargements past the pixel limit are refused with a reason, never
    // attempted.
    void absurdScaledSizes() {
        QFETCH(QSize, size);
        QImageReader reader(samplePath());
        reader.setScaledSize(size);
        QVERIFY(reader.read().isNull());
        const QStringList said = takeWarnings();
        // A single warning shows that the refusal came once, from the size check, with no second
        // complaint from a scaling tried afterwards.
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith(samplePath() + QStringLiteral(": the size asked for, ")) &&
                     said[0].contains(QStringLiteral("is larger than this application takes")),
                 qPrintable(said[0]));
    }

    // A genuine 8200 x 8200 1-bit preview (8.4 MB) within the library's
    // limit: a thumbnail through a scaled read, and its size beforehand.
    void largeGenuinePreviewScales() {
        // Each row takes 8200 / 8 = 1025 bytes, padded to 1028, and 8200 rows come to 8429600
        // bytes.
        const QString path = file(QStringLiteral("large.cdr"), monoDrawing(8200, 8200));
        QImageReader reader(path);
        QCOMPARE(reader.size(), QSize(8200, 8200));
        // The size may be set after the drawing was opened by size(), since the handler looks at
        // it when it reads.
        reader.setScaledSize(QSize(256, 256));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(takeWarnings().join(QLatin1Char(' '))));
        QCOMPARE(image.size(), QSize(256, 256));
        QImage white(256, 256, QImage::Format_RGB888);
        white.fill(Qt::white);
        // The shrink factor is 8200 / 256, about 32.03, so output pixels do not fall on whole
        // source pixels. In an all-white source, any slip in the weights, such as counting an edge
        // short, would show as a pixel below 255.
        QCOMPARE(rgb(image), white);
    }

    // Before reading, through the reader, and in the image read, as Qt's
    // own plugins give their texts.
    void describesTheStoredForm_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("compression");
        // The words for the compression are the library's own, from compressionName(); a change
        // there has to be followed here.
        QTest::newRow("sample") << samplePath() << QStringLiteral("8") << QStringLiteral("no compression");
        if (!fixturesDir().isEmpty()) {
            QTest::newRow("rle4") << fixturesDir() + QStringLiteral("/form-rle4.cdr") << QStringLiteral("4")
                                  << QStringLiteral("RLE4");
            QTest::newRow("5-6-5") << fixturesDir() + QStringLiteral("/form-rgb565.cdr") << QStringLiteral("16")
                                   << QStringLiteral("bit fields");
        }
    }
    void describesTheStoredForm() {
        QFETCH(QString, path);
        QFETCH(QString, bits);
        QFETCH(QString, compression);
        QImageReader reader(path);
        // Before reading, the text comes from the handler's Description option, which QImageReader
        // splits into keys and values at the blank line and the colon. After reading, it comes
        // from setText() on the image. The two paths are separate code and have to agree.
        QCOMPARE(reader.text(QStringLiteral("BitsPerPixel")), bits);
        QCOMPARE(reader.text(QStringLiteral("Compression")), compression);
        const QImage image = reader.read();
        QVERIFY(!image.isNull());
        QCOMPARE(image.text(QStringLiteral("BitsPerPixel")), bits);
        QCOMPARE(image.text(QStringLiteral("Compression")), compression);
    }

    void onePictureOnly_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("readable");
        for (const bool readable : {true, false}) {
            for (const char* device : {"file", "buffer", "sequential"}) {
                // Two states and three devices make six rows, named for example \"buffer\" and
                // \"buffer, cut short\".
                QTest::newRow(qPrintable(QString::fromLatin1(device) + (readable ? QString() : QStringLiteral(", cut short"))))
                    << QString::fromLatin1(device) << readable;
            }
        }
    }
    // A drawing holds one picture: once it has been read the reader has no
    // more, as Qt's own single-picture plugins say, so that the usual loop
    // `while (reader.canRead()) reader.read();` ends.
    void onePictureOnly() {
        QFETCH(QString, device);
        QFETCH(bool, readable);
        // The short version keeps the header, the palette and 100 of the 240 rows: 1098 + 32000 =
        // 33098 bytes. It opens and announces its picture, but the read fails for want of rows.
        QByteArray bytes = readable ? sampleDrawing() : sampleDrawing().left(kPixels + 320 * 100);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        Pipe pipe(bytes, 997);
        QImageReader reader;
        if (device == QLatin1String("file")) reader.setFileName(file(QStringLiteral("one.cdr"), bytes));
        if (device == QLatin1String("buffer")) reader.setDevice(&buffer);
        if (device == QLatin1String("sequential")) reader.setDevice(&pipe);
        // Nothing has been opened yet, so the count comes from peeking at the device and must
        // leave it where it was for the read to follow.
        QCOMPARE(reader.imageCount(), 1);
        QVERIFY(reader.canRead());
        int reads = 0;
        QImage first;
        // The cap of 5 turns a reader that never says it is finished into a failed comparison
        // below instead of a hang.
        while (reader.canRead() && reads < 5) {
            const QImage image = reader.read();
            if (reads++ == 0) first = image;
        }
        QCOMPARE(reads, 1);
        QCOMPARE(first.isNull(), !readable);
        // The count remains 1 after reading, even for the failed read: it answers whether the
        // device began like a drawing, as remembered from opening, while canRead() answers whether
        // the picture is still to be had.
        QCOMPARE(reader.imageCount(), 1);
        QVERIFY(!reader.jumpToNextImage());
        QCOMPARE(reader.currentImageNumber(), 0);
        // Asked again all the same, it gives nothing and says nothing more.
        QVERIFY(reader.read().isNull());
        // The handler marks the picture as taken before it tries to read, so the failed drawing
        // gives its warning on the first read and the later call returns without another.
        QCOMPARE(takeWarnings().size(), readable ? 0 : 1);
    }

    // A QMovie on a drawing shows its one frame and finishes.
    void movieShowsOneFrame() {
        QMovie movie(samplePath());
        QVERIFY(movie.isValid());
        // QMovie takes this from the handler's imageCount().
        QCOMPARE(movie.frameCount(), 1);
        QSignalSpy frames(&movie, &QMovie::frameChanged);
        QSignalSpy finished(&movie, &QMovie::finished);
        movie.start();
        // Polls the event loop for up to 10 seconds, since QMovie moves on by timer. It finishes
        // when the handler has no further picture to offer.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        // Leaves time for a stray second frame to arrive, which the count of one below would then
        // catch.
        QTest::qWait(100);
        QCOMPARE(frames.count(), 1);
        QCOMPARE(movie.state(), QMovie::NotRunning);
        QCOMPARE(rgb(movie.currentImage()), sampleExpected());
    }

    // A device that cannot seek is read through the library's read
    // callback, as far as the drawing's picture needs: what follows it in
    // the device stays there.
    void sequentialDeviceReadAsNeeded() {
        // 4 MiB of filler, 4194304 bytes, large enough that reading the device to its end could
        // not pass for ordinary read-ahead.
        const QByteArray after(4 << 20, 'x');
        Pipe pipe(sampleDrawing() + after, 997);
        QImageReader reader(&pipe);
        QCOMPARE(rgb(reader.read()), sampleExpected());
        // Allows up to 1 MiB to be taken beyond the drawing for buffering, so at least 4194304 -
        // 1048576 = 3145728 bytes must remain.
        QVERIFY2(pipe.left() + pipe.bytesAvailable() >= after.size() - (1 << 20),
                 qPrintable(QStringLiteral("%1 of the %2 bytes after the drawing left").arg(pipe.left()).arg(after.size())));
    }

    void allocationLimit_data() {
        QTest::addColumn<int>("megabytes");  // -1: Qt's default
        QTest::addColumn<QSize>("size");     // of a 1-bit drawing
        QTest::addColumn<QSize>("scaled");   // asked of the reader; invalid: the whole picture
        // 4 * 1024 * 1024 / 4 = 1048576 pixels, exactly 1024 * 1024: a picture that just meets the
        // limit is accepted.
        QTest::newRow("4 MB: 1024 x 1024 within (4 bytes a pixel)") << 4 << QSize(1024, 1024) << QSize();
        QTest::newRow("3 MB: 1024 x 1024 over") << 3 << QSize(1024, 1024) << QSize();
        // The limit holds for the stored picture, so asking for only 64 x 64 does not bring it
        // within 3 MB, which is 786432 pixels.
        QTest::newRow("3 MB: 1024 x 1024 over, scaled too") << 3 << QSize(1024, 1024) << QSize(64, 64);
        QTest::newRow("1 MB: 512 x 512 within, just") << 1 << QSize(512, 512) << QSize();
        // 1 MB allows 262144 pixels, which is 512 x 512; one row more makes 262656.
        QTest::newRow("1 MB: 512 x 513 over, just") << 1 << QSize(512, 513) << QSize();
        // At 4 bytes a pixel this comes to 268960000 bytes, slightly above 256 MB (268435456). The
        // next row's 5792 x 5792 comes to 134189056, slightly below 128 MB (134217728).
        QTest::newRow("Qt's default: 8200 x 8200") << -1 << QSize(8200, 8200) << QSize();
        QTest::newRow("Qt's default: 5792 x 5792") << -1 << QSize(5792, 5792) << QSize();
        QTest::newRow("none: 8200 x 8200, the library's limit alone") << 0 << QSize(8200, 8200) << QSize();
        // 9600 x 9600 needs 368640000 bytes, within 512 MB (536870912). It shows that a raised
        // limit of Qt's lifts the library's own, and reading it at 96 x 96 keeps the result small.
        QTest::newRow("512 MB: 9600 x 9600, over the library's default") << 512 << QSize(9600, 9600) << QSize(96, 96);
    }
    // Qt 6's QImageReader::allocationLimit() is the library's pixel limit
    // (above its default too, when raised): a picture Qt would not allocate
    // is refused with the library's reason before anything is read, one it
    // would is read.
    void allocationLimit() {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        QSKIP("Qt 5 has no QImageReader::allocationLimit()");
#else
        QFETCH(int, megabytes);
        QFETCH(QSize, size);
        QFETCH(QSize, scaled);
        // The default is the value saved in initTestCase(), because by now the current limit has
        // been set to 0.
        const int limit = megabytes < 0 ? qtDefaultLimit_ : megabytes;
        // Has to come before the reader opens the drawing, since the limit is handed to the
        // library with the options at that moment.
        QImageReader::setAllocationLimit(limit);
        // A failed check returns from the function early; the guard still puts the limit back to
        // 0, so later tests do not inherit this one.
        const auto restore = qScopeGuard([] { QImageReader::setAllocationLimit(0); });
        // Qt's own rule for a picture of this size, as its plugins allocate
        // (it warns when it refuses).
        QImage room;
        // Qt itself decides which outcome is expected, so the rows need no column for it and the
        // default's rows hold whatever that default is.
        const bool qtTakes = QImageIOHandler::allocateImage(size, QImage::Format_Mono, &room);
        room = QImage();
        const QByteArray drawing = monoDrawing(size.width(), size.height());
        const QString path = file(QStringLiteral("limit.cdr"), drawing);
        QImageReader reader(path);
        reader.setScaledSize(scaled);
        const QImage image = reader.read();
        const QStringList said = takeWarnings();
        if (qtTakes) {
            QVERIFY2(!image.isNull(), qPrintable(said.join(QLatin1Char(' '))));
            QCOMPARE(image.size(), scaled.isValid() ? scaled : size);
            return;
        }
        QVERIFY(image.isNull());
        cdrpicture::Options options;
        // Works out the same limit as pixelLimit(): 3 MB gives 786432 pixels. Widening to qint64
        // first keeps the product from overflowing an int, which it would from 2048 MB on.
        options.maxPixels = qint64(limit) * 1024 * 1024 / 4;
        cdrpicture::Error error;
        // Opening succeeds even for a picture over the limit, because it only reads the
        // description; the refusal is deliverable()'s answer.
        const auto opened = cdrpicture::Drawing::openMemory(drawing.constData(), size_t(drawing.size()), options, &error);
        QVERIFY(opened);
        const cdrpicture::Error refusal = opened->deliverable();
        QCOMPARE(refusal.status, CDRP_TOO_LARGE);
        // The plugin must pass on the library's message unchanged, so the expected text is taken
        // from the library and not written out here.
        QCOMPARE(said, QStringList{path + QStringLiteral(": ") + QString::fromStdString(refusal.message)});
#endif
    }

    void sizeAndFormatBeforeReading_data() {
        QTest::addColumn<QByteArray>("drawing");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<bool>("readable");
        QTest::newRow("sample") << sampleDrawing() << QSize(320, 240) << QImage::Format_Indexed8 << true;
        if (!fixturesDir().isEmpty()) {
            QTest::newRow("1-bit") << fixtureDrawing(QStringLiteral("form-pal1")) << QSize(16, 8)
                                   << QImage::Format_Mono << true;
            QTest::newRow("4-bit") << fixtureDrawing(QStringLiteral("form-pal4")) << QSize(16, 8)
                                   << QImage::Format_Indexed8 << true;
            QTest::newRow("5-6-5") << fixtureDrawing(QStringLiteral("form-rgb565")) << QSize(16, 8)
                                   << QImage::Format_RGB888 << true;
            // Nine 1-bit pixels take two bytes, leaving 7 bits unused. The width must be given as
            // 9, not rounded up to whole bytes.
            QTest::newRow("1-bit, 9 wide") << fixtureDrawing(QStringLiteral("pad-pal1-9x5")) << QSize(9, 5)
                                           << QImage::Format_Mono << true;
        }
        // No rows stored at all: the size comes from the header alone.
        QTest::newRow("rows cut off") << sampleDrawing().left(kPixels) << QSize(320, 240)
                                      << QImage::Format_Indexed8 << false;
    }
    void sizeAndFormatBeforeReading() {
        QFETCH(QByteArray, drawing);
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QFETCH(bool, readable);
        QBuffer buffer(&drawing);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        QCOMPARE(reader.size(), size);
        QCOMPARE(reader.imageFormat(), format);
        // By now size() has opened the drawing and moved the device on, so the handler must answer
        // from what it remembered; peeking at the current position would find no signature.
        QCOMPARE(reader.format(), QByteArray("cdr"));
        QCOMPARE(reader.read().isNull(), !readable);
        // The questions asked before the read say nothing even where the picture is incomplete;
        // the one warning belongs to read().
        QCOMPARE(takeWarnings().size(), readable ? 0 : 1);
    }

    void detectedByContent_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow(".cdr") << QStringLiteral("drawing.cdr");
        QTest::newRow(".bin") << QStringLiteral("drawing.bin");
        QTest::newRow("no suffix") << QStringLiteral("drawing");
        // Here the suffix points to another format, so the plugin gets the file only if its
        // contents are looked at.
        QTest::newRow("misleading .png") << QStringLiteral("drawing.png");
    }
    void detectedByContent() {
        QFETCH(QString, name);
        const QString path = file(name, sampleDrawing());
        // The static call uses a reader of its own, so the detection is checked apart from the
        // read that follows.
        QCOMPARE(QImageReader::imageFormat(path), QByteArray("cdr"));
        QImageReader reader(path);
        QCOMPARE(rgb(reader.read()), sampleExpected());
    }

    void nonFileDevices_data() {
        QTest::addColumn<QString>("device");
        QTest::newRow("nameless buffer") << QStringLiteral("buffer");
        QTest::newRow("sequential device") << QStringLiteral("sequential");
        QTest::newRow("drawing after other bytes") << QStringLiteral("offset");
    }
    void nonFileDevices() {
        QFETCH(QString, device);
        const QByteArray junk(777, 'x');
        // In the \"offset\" case the drawing begins at byte 777, as when it is embedded in a
        // larger stream.
        QByteArray bytes = device == QLatin1String("offset") ? junk + sampleDrawing() : sampleDrawing();
        Pipe pipe(bytes, 997);
        QBuffer plain(&bytes);
        plain.open(QIODevice::ReadOnly);
        // The handler notes this position when it opens and adds it to each place the library
        // seeks to: position 34 in the drawing becomes byte 811 of the buffer. Without that, the
        // library would land in the filler.
        if (device == QLatin1String("offset")) plain.seek(junk.size());
        // The cast gives both branches a common type; Pipe* and QBuffer* do not convert to each
        // other.
        QIODevice* source = device == QLatin1String("sequential") ? static_cast<QIODevice*>(&pipe) : &plain;
        const qint64 start = source->pos(), available = source->bytesAvailable();
        QCOMPARE(QImageReader::imageFormat(source), QByteArray("cdr"));
        // Recognising the drawing consumed nothing.
        QCOMPARE(source->pos(), start);
        // A sequential device has no useful position to compare, so the bytes still available are
        // what shows that recognition only peeked.
        QCOMPARE(source->bytesAvailable(), available);
        QImageReader reader(source);
        QCOMPARE(reader.format(), QByteArray("cdr"));
        QCOMPARE(reader.size(), QSize(320, 240));
        QCOMPARE(rgb(reader.read()), sampleExpected());
    }

    void othersLeftToQt_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        // PNG is lossless, so the picture read back can be compared exactly with the one saved
        // here.
        sampleExpected().save(&out, "PNG");
        QTest::newRow("a PNG named .cdr") << png << QByteArray("png");
        QTest::newRow("text named .cdr") << QByteArray("just some words, no picture\n") << QByteArray();
        // The length is given because the text holds zero bytes: without it the array would end
        // after \"RIFF\" and the byte 0x10, five bytes instead of 16.
        QTest::newRow("RIFF without CDR") << QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16) << QByteArray();
        // The device holds just these four bytes, so a peek for the signature may come back short;
        // the handler passes on the length it really got.
        QTest::newRow("four bytes") << QByteArray("RIFF") << QByteArray();
    }
    void othersLeftToQt() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QImageReader reader(file(QStringLiteral("other.cdr"), bytes));
        QCOMPARE(reader.format(), format);
        const QImage image = reader.read();
        if (format.isEmpty()) {
            QVERIFY(image.isNull());
            // With no plugin claiming the contents, QImageReader reports an unsupported format.
            // InvalidDataError would mean that some handler had accepted them first.
            QCOMPARE(reader.error(), QImageReader::UnsupportedFormatError);
        } else {
            QCOMPARE(rgb(image), sampleExpected());
        }
        // Silence matters as much as the result: declining a foreign file is no failure and must
        // not be logged as one.
        QVERIFY(takeWarnings().isEmpty());
    }

    void scaledReading_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("factor");  // 0: no block average to compare with
        QTest::newRow("a half") << QSize(160, 120) << 2;
        QTest::newRow("a quarter") << QSize(80, 60) << 4;
        QTest::newRow("a tenth") << QSize(32, 24) << 10;
        // Each output pixel covers 320 / 100 = 3.2 columns and 240 / 30 = 8 rows, so the columns
        // need fractional weights and no square block can serve as reference.
        QTest::newRow("shape changed") << QSize(100, 30) << 0;
        QTest::newRow("one pixel") << QSize(1, 1) << 0;
        // Takes the handler's other path: the whole picture is read and then scaled by Qt, since
        // the area averaging only shrinks.
        QTest::newRow("enlarged") << QSize(640, 480) << 0;
        // A scaled size equal to the picture's own counts as no scaling, so the palette form is
        // kept; a factor of 1 compares with the sample itself.
        QTest::newRow("own size") << QSize(320, 240) << 1;
    }
    void scaledReading() {
        QFETCH(QSize, size);
        QFETCH(int, factor);
        QImageReader reader(samplePath());
        reader.setScaledSize(size);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), size == QSize(320, 240) ? QImage::Format_Indexed8 : QImage::Format_RGB888);
        // Allows one step per channel, because the library may round an average differently from
        // blockAverage().
        if (factor > 0) QVERIFY(largestDifference(rgb(image), blockAverage(sampleExpected(), factor)) <= 1);
    }

    void hostileAndTruncated_data() {
        QTest::addColumn<QByteArray>("drawing");
        QTest::addColumn<QSize>("scaled");  // asked of the reader; invalid: the whole picture
        // Beyond the shared fixtures' kinds: damaged fields of the sample,
        // whole and scaled.
        const QByteArray sample = sampleDrawing();
        // Returns a damaged copy each time, so the rows do not pile their changes onto one
        // another.
        const auto with = [&](int at, uint32_t v) {
            QByteArray b = sample;
            put32(b, at, v);
            return b;
        };
        // 77897 bytes where 1098 + 76800 = 77898 are needed. The stored last row is the picture's
        // top one, and a single missing byte must fail the whole picture.
        QTest::newRow("last row one byte short") << sample.left(kPixels + 320 * 240 - 1) << QSize();
        QTest::newRow("header size of gigabytes") << with(kHeaderSize, 0x7FFFFFF0u) << QSize();
        // Stored as 0xFFFFFEC0, which is -320 when read as signed and 4294966976 when read as
        // unsigned.
        QTest::newRow("negative width") << with(kWidth, static_cast<uint32_t>(-320)) << QSize();
        QTest::newRow("a million pixels wide") << with(kWidth, 1000000) << QSize();
        // 0x40000000 entries of 4 bytes make 2^32 bytes, which is 0 in 32-bit arithmetic: a
        // careless size check would see an empty palette.
        QTest::newRow("palette past the end") << with(kColoursUsed, 0x40000000u) << QSize();
        // Over the library's pixel limit: refused before any row is read.
        QTest::newRow("a billion rows claimed") << with(kHeight, 1000000000) << QSize();
        // The small output would fit easily; the claim of 320 * 10^9 pixels in the source is what
        // must be refused.
        QTest::newRow("a billion rows claimed, shrunk") << with(kHeight, 1000000000) << QSize(40, 30);
        // Shrinking works from a few rows at a time, so output may already exist when the rows run
        // out after 100 of 240. It must be dropped, not returned half filled.
        QTest::newRow("rows cut short, shrunk") << sample.left(kPixels + 320 * 100) << QSize(40, 30);
    }
    void hostileAndTruncated() {
        QFETCH(QByteArray, drawing);
        QFETCH(QSize, scaled);
        const QString path = file(QStringLiteral("hostile.cdr"), drawing);
        QImageReader reader(path);
        reader.setScaledSize(scaled);
        // The damage lies behind the signature, so the plugin still claims the file and the errors
        // below are its own answer, not Qt's.
        QCOMPARE(reader.format(), QByteArray("cdr"));  // taken by the plugin
        const QImage image = reader.read();
        QVERIFY(image.isNull());
        QCOMPARE(reader.error(), QImageReader::InvalidDataError);
        const QStringList said = takeWarnings();
        QCOMPARE(said.size(), 1);  // one line naming the file and why
        // Asking for more than ten characters beyond the path makes sure that a reason follows the
        // colon and the space.
        QVERIFY2(said[0].startsWith(path + QStringLiteral(": ")) && said[0].size() > path.size() + 10 &&
                     !said[0].contains(QLatin1Char('\n')),
                 qPrintable(said[0]));
    }

    void damagedDrawingsAreSafe() {
        // Seeded damage to the first kilobyte (RIFF start, header, palette)
        // and cuts anywhere: any outcome, but a whole picture or none.
        QRandomGenerator random(14);
        // The generator's seed is fixed, so a failing round comes back with the same bytes on the
        // next run.
        const QByteArray sample = sampleDrawing();
        for (int round = 0; round < 300; ++round) {
            QByteArray b = sample;
            // Changes one to five bytes at places 12 to 1199, as the upper bounds are exclusive.
            // The first 12 bytes, the start of the RIFF container, stay as they are, so the damage
            // reaches the parsing behind them.
            for (int k = random.bounded(1, 6); k > 0; --k) b[random.bounded(12, 1200)] = char(random.bounded(256));
            // Every third round is also cut, to no fewer than 12 bytes.
            if (round % 3 == 0) b.truncate(random.bounded(12, b.size()));
            QBuffer buffer(&b);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QSize size = reader.size();
            // Scaling follows a cycle of 4 and cutting a cycle of 3, so over 12 rounds each
            // combination occurs. An invalid QSize asks for the whole picture.
            reader.setScaledSize(round % 4 == 1 ? QSize(40, 30) : QSize());
            const QImage image = reader.read();
            const QStringList said = takeWarnings();
            if (image.isNull()) {
                QVERIFY(said.size() == 1 || reader.format() != "cdr");
            } else {
                // The header may now claim other dimensions than the sample's, so a whole picture
                // is held to the size announced before reading.
                QCOMPARE(image.size(), round % 4 == 1 ? QSize(40, 30) : size);
            }
            const QStringList device = takeDeviceWarnings();
            QVERIFY2(device.isEmpty(), qPrintable(device.join(QLatin1Char(' '))));
        }
    }

    void readsFromManyThreads() {
        // Worked out once before the threads start and only read by them afterwards.
        const QImage expected = sampleExpected(), quarter = blockAverage(expected, 4);
        const QByteArray drawing = sampleDrawing();
        const QString path = samplePath();
        std::atomic<int> wrong{0}, done{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // The thread's number is captured by value because the loop goes on changing t; the
            // rest is shared by reference and outlives the threads through the join below.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 25; ++i) {
                    // Each read has its own array, buffer and reader, so what the threads share is
                    // the plugin, the library and the sample file.
                    QByteArray bytes = drawing;
                    QBuffer buffer(&bytes);
                    buffer.open(QIODevice::ReadOnly);
                    // Rotates through file, buffer and scaled buffer. Threads 0, 1 and 2 begin
                    // with different ways, so unlike reads run side by side.
                    const int way = (t + i) % 3;
                    QImageReader reader;
                    if (way == 0) reader.setFileName(path); else reader.setDevice(&buffer);
                    if (way == 2) reader.setScaledSize(QSize(80, 60));
                    const QImage image = rgb(reader.read());
                    // A failed read counts as wrong either way: a null image differs from the
                    // expected one, and its size makes largestDifference() return 256.
                    const bool right = way == 2 ? largestDifference(image, quarter) <= 1 : image == expected;
                    if (!right) ++wrong;
                    ++done;
                }
            });
        }
        // Joined before any check, because a failing QCOMPARE returns at once and destroying a
        // thread that is still joinable ends the program.
        for (auto& thread : threads) thread.join();
        // 8 threads with 25 reads each make 200; the count shows that no loop ended early, which
        // zero wrong pictures alone would not tell.
        QCOMPARE(done.load(), 8 * 25);
        QCOMPARE(wrong.load(), 0);
    }
};

// Supplies main() with the application object that QMovie's timers and the event loop depend on.
// The .moc include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(ImagePluginTest)
#include "image_plugin_test.moc"

// A read test after kimageformats' (file and sequential device), our own.
// For each IMAGEDIR/FORMAT/NAME.FORMAT, sorted: Qt takes the file for
// FORMAT, and QImageReader with FORMAT forced, first on the file
// and then on a device that cannot seek, says it can read it, gives
// NAME.png's size before reading, reads it, and the picture equals
// NAME.png pixel for pixel (both as ARGB32, since the picture may come as
// Indexed8, Mono or RGB888). The only library path is PLUGIN_DIR, so the
// handler for FORMAT is the one built here. Passes when every file passed
// and there was at least one.
//   readtest FORMAT
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include <cstdio>

namespace {

// A file read as a pipe is: sequential, refusing to seek, its size only
// what has been buffered. Each seek asked for is counted, since a handler
// must read such a device straight through.
class SequentialFile : public QFile {
public:
    explicit SequentialFile(const QString& name) : QFile(name) {}
    bool isSequential() const override { return true; }
    bool seek(qint64) override {
        ++seeks_;
        return false;
    }
    qint64 size() const override { return QIODevice::size(); }
    int seeks() const { return seeks_; }

private:
    int seeks_ = 0;
};

QString sizeText(const QSize& size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString pixelText(QRgb pixel) {
    return QStringLiteral("#%1").arg(pixel, 8, 16, QLatin1Char('0'));
}

// Empty when read equals expected pixel for pixel, else how they differ.
QString difference(const QImage& read, const QImage& expected) {
    if (read.size() != expected.size())
        return QStringLiteral("read %1, the PNG is %2").arg(sizeText(read.size()), sizeText(expected.size()));
    const QImage a = read.convertToFormat(QImage::Format_ARGB32);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32);
    if (a.isNull() || b.isNull()) return QStringLiteral("cannot convert to ARGB32");
    qint64 differing = 0;
    QString first;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] == rowB[x]) continue;
            if (differing++ == 0)
                first = QStringLiteral("(%1, %2) is %3, the PNG's %4")
                            .arg(x)
                            .arg(y)
                            .arg(pixelText(rowA[x]), pixelText(rowB[x]));
        }
    }
    if (differing == 0) return QString();
    if (differing == 1) return QStringLiteral("1 pixel differs: ") + first;
    return QStringLiteral("%1 pixels differ, the first %2").arg(differing).arg(first);
}

// Empty when the reader on file, opened here, with format forced knows the
// picture before reading and reads expected; else why not.
QString check(QFile* file, const QByteArray& format, const QImage& expected) {
    if (!file->open(QIODevice::ReadOnly)) return QStringLiteral("cannot open it: ") + file->errorString();
    QImageReader reader(file, format);
    if (!reader.canRead()) return QStringLiteral("canRead() is false: ") + reader.errorString();
    const QSize size = reader.size();
    if (size != expected.size())
        return QStringLiteral("the size before reading is %1, the PNG's %2").arg(sizeText(size), sizeText(expected.size()));
    const QImage image = reader.read();
    if (image.isNull()) return QStringLiteral("no picture: ") + reader.errorString();
    return difference(image, expected);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: readtest FORMAT\n");
        return 2;
    }
    QCoreApplication::setLibraryPaths(QStringList{QStringLiteral(PLUGIN_DIR)});
    const QByteArray format(argv[1]);
    if (!QImageReader::supportedImageFormats().contains(format)) {
        std::fprintf(stderr, "readtest: no image plugin reads %s in %s\n", argv[1], PLUGIN_DIR);
        return 1;
    }
    const QString suffix = QString::fromLatin1(format);
    const QDir dir(QStringLiteral(IMAGEDIR) + QLatin1Char('/') + suffix);
    const QStringList files =
        dir.entryList(QStringList{QStringLiteral("*.") + suffix}, QDir::Files, QDir::Name);

    std::printf("********* Start testing of %s reading in %s\n", argv[1], qPrintable(dir.path()));
    int passed = 0;
    int failed = 0;
    for (const QString& file : files) {
        const QString path = dir.filePath(file);
        const QString base = file.left(file.size() - suffix.size() - 1);
        QStringList reasons;
        const QImage expected(dir.filePath(base + QStringLiteral(".png")), "PNG");
        if (expected.isNull()) {
            reasons << QStringLiteral("no picture in ") + base + QStringLiteral(".png");
        } else {
            const QByteArray detected = QImageReader(path).format();
            if (detected != format)
                reasons << QStringLiteral("Qt takes it for \"") + QString::fromLatin1(detected) + QLatin1Char('"');

            QFile randomAccess(path);
            const QString fromFile = check(&randomAccess, format, expected);
            if (!fromFile.isEmpty()) reasons << QStringLiteral("from the file: ") + fromFile;

            SequentialFile sequential(path);
            const QString fromSequential = check(&sequential, format, expected);
            if (!fromSequential.isEmpty()) reasons << QStringLiteral("from a sequential device: ") + fromSequential;
            if (sequential.seeks() != 0)
                reasons << QStringLiteral("%1 seeks asked of a sequential device").arg(sequential.seeks());
        }
        if (reasons.isEmpty()) {
            ++passed;
            std::printf("PASS   : %s\n", qPrintable(file));
        } else {
            ++failed;
            for (const QString& reason : reasons) std::printf("FAIL!  : %s: %s\n", qPrintable(file), qPrintable(reason));
        }
    }
    std::printf("Totals: %d passed, %d failed\n", passed, failed);
    std::printf("********* Finished testing of %s reading\n", argv[1]);
    if (files.isEmpty()) {
        std::fprintf(stderr, "readtest: no *.%s files in %s\n", argv[1], qPrintable(dir.path()));
        return 1;
    }
    return failed == 0 ? 0 : 1;
}

// Reads a picture with QImageReader and prints its size, or why not: a
// program of Qt's alone, so that the image plugin it loads has to find the
// picture library's module by itself (the leg runs it on installed trees).
//   qt_read FILE
#include <QCoreApplication>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qt_read FILE\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    const QByteArray format = reader.format();  // asked before the device has moved on
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "qt_read: %s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    std::printf("%s %dx%d\n", format.constData(), image.width(), image.height());
    return 0;
}

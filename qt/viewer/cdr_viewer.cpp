// cdrview: shows a drawing's preview in a window. The picture is read with
// QImageReader, so through whichever image-format plugin Qt finds for it.
//
//   cdrview [--ready FILE] DRAWING
//
// With --ready, once the picture has been drawn and the display server has
// taken it, FILE gets the picture's place on the screen and then the
// window's, a line each: "X Y WIDTH HEIGHT".
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>

#include "cdrpicture.hpp"

namespace {

// Writes the ready file after the picture's first paint.
class ReadyNotice : public QObject {
public:
    ReadyNotice(QLabel* picture, QString path) : QObject(picture), picture_(picture), path_(std::move(path)) {
        picture->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == picture_ && event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // After the paint the window is flushed to the server; reading a
            // pixel back waits until the server has drawn it.
            QTimer::singleShot(0, this, [this] { announce(); });
        }
        return false;
    }

private:
    void announce() {
        QWidget* window = picture_->window();
        window->windowHandle()->screen()->grabWindow(window->winId(), 0, 0, 1, 1);
        const auto line = [](const QRect& r) {
            return QStringLiteral("%1 %2 %3 %4\n").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        const QRect picture(picture_->mapToGlobal(QPoint(0, 0)), picture_->size());
        QFile file(path_ + ".part");
        if (!file.open(QIODevice::WriteOnly) ||
            file.write((line(picture) + line(window->frameGeometry())).toUtf8()) < 0) {
            std::fprintf(stderr, "cdrview: cannot write %s\n", qUtf8Printable(path_));
            QCoreApplication::exit(1);
            return;
        }
        file.close();
        // Renamed into place so that a watcher never sees half a line.
        QFile::remove(path_);
        QFile::rename(path_ + ".part", path_);
    }

    QLabel* picture_;
    QString path_;
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cdrview"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows a drawing's preview."));
    parser.addHelpOption();
    const QCommandLineOption ready(QStringLiteral("ready"),
                                   QStringLiteral("Write the picture's place on the screen to <file> once shown."),
                                   QStringLiteral("file"));
    parser.addOption(ready);
    parser.addPositionalArgument(QStringLiteral("drawing"), QStringLiteral("The drawing to show."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);

    const QString path = parser.positionalArguments().constFirst();
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        // Qt leaves bytes that are no drawing at all to other formats, and
        // says only that none took them or what another format's reader
        // made of them; the library says what they are.
        QString why = reader.errorString();
        cdrpicture::Error error;
        if (reader.format() != "cdr" &&
            !cdrpicture::Drawing::openPath(QFile::encodeName(path).toStdString(), {}, &error) &&
            cdrpicture::isNotADrawing(error.status)) {
            why = QString::fromStdString(error.message);
        }
        std::fprintf(stderr, "cdrview: %s: %s\n", qUtf8Printable(path), qUtf8Printable(why));
        return 1;
    }

    QWidget window;
    window.setWindowTitle(QFileInfo(path).fileName());
    auto* layout = new QVBoxLayout(&window);
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(image));
    picture->setFixedSize(image.size());
    layout->addWidget(picture);
    // The plugin describes the stored form in the image's text.
    QString stored;
    if (!image.text(QStringLiteral("Compression")).isEmpty()) {
        stored = QStringLiteral(", %1 bits per pixel, %2")
                     .arg(image.text(QStringLiteral("BitsPerPixel")), image.text(QStringLiteral("Compression")));
    }
    layout->addWidget(new QLabel(QStringLiteral("%1: %2 \u00d7 %3, format %4%5")
                                     .arg(QFileInfo(path).fileName())
                                     .arg(image.width())
                                     .arg(image.height())
                                     .arg(QString::fromLatin1(reader.format()), stored)));
    if (parser.isSet(ready)) new ReadyNotice(picture, parser.value(ready));
    window.move(0, 0);
    window.show();
    return QApplication::exec();
}

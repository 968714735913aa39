// cdrview: shows a drawing's preview in a window. The picture is read with
// QImageReader, so through whichever image-format plugin Qt finds for it.
//
//   cdrview [--ready FILE] DRAWING
//   cdrview --help | --version
//
// With --ready, once the picture has been drawn and the display server has
// taken it, FILE gets the picture's place on the screen and then the
// window's, a line each ("X Y WIDTH HEIGHT"), then the caption.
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
#include <cstdlib>
#include <cstring>

#include "cdrpicture.hpp"

namespace {

// Writes the ready file after the picture's first paint.
class ReadyNotice : public QObject {
public:
    ReadyNotice(QLabel* picture, QString caption, QString path)
        : QObject(picture), picture_(picture), caption_(std::move(caption)), path_(std::move(path)) {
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
            file.write((line(picture) + line(window->frameGeometry()) + caption_ + QLatin1Char('\n')).toUtf8()) < 0) {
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
    QString caption_;
    QString path_;
    bool done_ = false;
};

// What the image plugin says while the picture is read: its line names the
// file and the library's reason, which the viewer says once, as its own.
QStringList pluginLines;
QtMessageHandler earlierHandler = nullptr;

void keepPluginLines(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category != nullptr && std::strcmp(context.category, "cdrreader.imageformat") == 0) {
        pluginLines.append(text);
        return;
    }
    earlierHandler(type, context, text);
}

[[noreturn]] void fail(const QString& path, const QString& why) {
    std::fprintf(stderr, "cdrview: %s: %s\n", qUtf8Printable(path), qUtf8Printable(why));
    std::exit(1);
}

QCommandLineOption readyOption() {
    return {QStringLiteral("ready"), QStringLiteral("Write the picture's place on the screen to <file> once shown."),
            QStringLiteral("file")};
}

void describeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Shows a CDR drawing's preview picture in a window."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(readyOption());
    parser.addPositionalArgument(QStringLiteral("drawing"), QStringLiteral("The drawing to show."));
}

// --help and --version are answered before the window system is asked
// for, so that they work without a display.
bool asksHelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        for (const char* option : {"-h", "-?", "--help", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0) return true;
        }
    }
    return false;
}

// Whether the window system Qt will use has a server to talk to: without
// one QApplication would abort. The X server's (xcb, Qt's default here) or
// Wayland's need their variable; another platform chosen (offscreen, vnc,
// a list to try) is taken as it is.
bool hasDisplay(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
    }
    const bool x = !qEnvironmentVariableIsEmpty("DISPLAY"), wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.isEmpty()) return x || wayland;
    if (platform == QLatin1String("xcb")) return x;
    if (platform == QLatin1String("wayland")) return wayland;
    return true;
}

// The picture, or the reason it cannot be had, said once.
QImage readDrawing(const QString& path, QByteArray* format) {
    const QFileInfo info(path);
    if (info.isDir()) fail(path, QStringLiteral("a folder, not a drawing"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(path, file.errorString());
    file.close();

    QImageReader reader(path);
    earlierHandler = qInstallMessageHandler(keepPluginLines);
    const QImage image = reader.read();
    qInstallMessageHandler(earlierHandler);
    *format = reader.format();
    if (!image.isNull()) return image;

    // The plugin's line is "PATH: REASON".
    const QString prefix = path + QStringLiteral(": ");
    for (const QString& line : pluginLines) {
        if (line.startsWith(prefix)) fail(path, line.mid(prefix.size()));
    }
    if (!pluginLines.isEmpty()) fail(path, pluginLines.constLast());
    // Qt leaves bytes that are no drawing at all to other formats, and says
    // only that none took them or what another format's reader made of
    // them; the library says what they are.
    cdrpicture::Error error;
    if (*format != "cdr" && !cdrpicture::Drawing::openPath(QFile::encodeName(path).toStdString(), {}, &error) &&
        cdrpicture::isNotADrawing(error.status)) {
        fail(path, QString::fromStdString(error.message));
    }
    fail(path, reader.errorString());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("cdrview"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(cdrp_version()));
    if (asksHelpOrVersion(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCommandLineParser parser;
        describeOptions(parser);
        // Options of Qt's window system (-platform ...) are not known here;
        // the answer is the same with them.
        parser.parse(QCoreApplication::arguments());
        if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
        parser.showHelp(0);
    }
    if (!hasDisplay(argc, argv)) {
        std::fprintf(stderr, "cdrview: no display to show the drawing on (%s)\n",
                     qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                                                                    : "QT_QPA_PLATFORM names a window system whose variable is not set");
        return 1;
    }

    QApplication app(argc, argv);
    QCommandLineParser parser;
    describeOptions(parser);
    // --help and --version were answered above.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "cdrview: %s (cdrview --help says more)\n", qUtf8Printable(parser.errorText()));
        return 2;
    }
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "cdrview: name one drawing (cdrview --help says more)\n");
        return 2;
    }

    const QString path = parser.positionalArguments().constFirst();
    QByteArray format;
    const QImage image = readDrawing(path, &format);

    QWidget window;
    window.setWindowTitle(QFileInfo(path).fileName());
    auto* layout = new QVBoxLayout(&window);
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(image));
    picture->setFixedSize(image.size());
    layout->addWidget(picture);
    // The image plugin gives the stored form in the image's text; a picture
    // another plugin read is named by its format.
    const QString bits = image.text(QStringLiteral("BitsPerPixel"));
    const QString compression = image.text(QStringLiteral("Compression"));
    const QString stored = bits.isEmpty() || compression.isEmpty()
                               ? QStringLiteral("format %1").arg(QString::fromLatin1(format))
                               : QStringLiteral("%1 %2 per pixel, %3")
                                     .arg(bits, bits == QLatin1String("1") ? QStringLiteral("bit") : QStringLiteral("bits"),
                                          compression);
    const QString caption = QStringLiteral("%1: %2 \u00d7 %3 pixels, %4")
                                .arg(QFileInfo(path).fileName())
                                .arg(image.width())
                                .arg(image.height())
                                .arg(stored);
    layout->addWidget(new QLabel(caption));
    if (parser.isSet(QStringLiteral("ready"))) new ReadyNotice(picture, caption, parser.value(QStringLiteral("ready")));
    window.move(0, 0);
    window.show();
    return QApplication::exec();
}

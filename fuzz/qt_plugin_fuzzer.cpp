// Fuzz target for the Qt image plugin's handler, compiled in as
// kimageformats' fuzzers compile theirs: the input is a drawing in a
// QBuffer, asked what QImageReader asks (canRead, size, format, the text)
// and read whole; read again from a device that cannot seek, which must
// give the same outcome and pixels; and read scaled to a size the input's
// last bytes choose. The pixel limit is the build's CDR_FUZZ_MAX_PIXELS, so
// that no input fills much memory.
#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdr_handler.h"
#include "pipe.h"

namespace {

void require(bool held, const char* what) {
    if (held) return;
    std::fprintf(stderr, "qt_plugin_fuzzer: %s\n", what);
    std::abort();
}

// The handler's lines are made (their words are code under test too) but
// not printed.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}


struct Outcome {
    bool taken = false;  // canRead() said yes
    bool read = false;
    QImage image;
};

// What QImageReader does with a handler, and what must hold of it.
Outcome readFrom(QIODevice* device, const QSize& scaled) {
    CdrHandler handler;
    handler.setDevice(device);
    Outcome out;
    out.taken = handler.canRead();
    if (!out.taken) return out;
    const QVariant size = handler.option(QImageIOHandler::Size);
    handler.option(QImageIOHandler::Description);
    if (scaled.isValid()) handler.setOption(QImageIOHandler::ScaledSize, scaled);
    const QVariant format = handler.option(QImageIOHandler::ImageFormat);
    out.read = handler.read(&out.image);
    require(!handler.canRead(), "canRead() is true once the picture has been read");
    require(handler.imageCount() == 1, "imageCount() is not 1");
    require(!handler.jumpToNextImage(), "jumpToNextImage() is true");
    QImage again;
    require(!handler.read(&again) && again.isNull(), "a second read() gave a picture");
    if (!out.read) {
        require(out.image.isNull(), "a failed read() left a picture");
        return out;
    }
    require(!out.image.isNull(), "read() said true with no picture");
    require(out.image.size() == (scaled.isValid() ? scaled : size.toSize()), "the picture is not of the size announced");
    require(format.isValid() && out.image.format() == format.value<QImage::Format>(),
            "the picture is not of the format announced");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const Outcome whole = readFrom(&buffer, QSize());

    cdrqt::Pipe pipe(bytes, 61);
    const Outcome sequential = readFrom(&pipe, QSize());
    require(sequential.taken == whole.taken && sequential.read == whole.read,
            "a device that cannot seek gives another outcome than a buffer");
    require(sequential.image == whole.image, "a device that cannot seek gives other pixels than a buffer");

    if (whole.taken && size >= 2) {
        const QSize scaled(1 + data[size - 1] % 97, 1 + data[size - 2] % 97);
        buffer.seek(0);
        readFrom(&buffer, scaled);
    }
    return 0;
}

// The plugin Qt loads from imageformats/: format key cdr, MIME types from
// the generated cdr.json.
#include <QImageIOPlugin>

#include "cdr_handler.h"

class CdrPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "cdr.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        // With a device the content decides, whatever the file is called, so
        // that a file named .cdr that is no drawing is left to Qt.
        if (device && device->isOpen()) {
            return device->isReadable() && CdrHandler::canRead(device) ? CanRead : Capabilities();
        }
        return format == "cdr" ? CanRead : Capabilities();
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* handler = new CdrHandler;
        handler->setDevice(device);
        handler->setFormat(format.isEmpty() ? QByteArray("cdr") : format);
        return handler;
    }
};

#include "cdr_plugin.moc"

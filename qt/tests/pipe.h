// A device that cannot seek, as a pipe or a socket, over bytes in memory,
// for the Qt tests and the fuzz target. With a step, reads are short and of
// changing length (16 bytes and more, enough for the signature that
// QImageReader peeks at), as a socket gives them.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace cdrqt {

class Pipe : public QIODevice {
public:
    explicit Pipe(QByteArray bytes, qint64 step = 0) : bytes_(std::move(bytes)), step_(step) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return left() + QIODevice::bytesAvailable(); }
    // Bytes not yet taken from the pipe.
    qint64 left() const { return bytes_.size() - at_; }

protected:
    qint64 readData(char* data, qint64 most) override {
        const qint64 n = std::min({most, left(), step_ > 0 ? 16 + at_ % step_ : most});
        std::memcpy(data, bytes_.constData() + at_, static_cast<size_t>(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 step_;
    qint64 at_ = 0;
};

}  // namespace cdrqt

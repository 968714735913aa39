// The image handler (compiled in, as the plugin holds it) with operator new
// failing after N allocations, for every N up to the point where a drawing
// opens and reads: every call returns, and the read gives the drawing's
// picture or a null image with the reason "not enough memory ...", as
// QImageReader expects of a plugin; no exception leaves the handler, and
// what the handler took is given back.
//
// Only operator new fails (the library's allocations, the handler's and
// Qt's objects): Qt's own containers allocate with malloc, and Qt's
// answer to a failed malloc in its own code is its own. Where the
// allocation refused was one of Qt's libraries' own, what they held is
// not counted: they are built without the cleanups an exception runs.
#include <QBuffer>
#include <QMutex>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "cdr_handler.h"
#include "fixtures.h"
#include "pipe.h"

namespace {

// Allocations left before they fail; -1 while nothing fails. Only the
// thread that set it is failed.
thread_local long countdown = -1;
std::atomic<long> live{0};  // blocks handed out and not given back
// The first allocation refused was asked for by Qt's libraries themselves,
// whose code is not built to give back what it holds when one throws.
thread_local bool refusedInQt = false;

bool calledFromQt(void* caller) {
    Dl_info info{};
    return dladdr(caller, &info) != 0 && info.dli_fname != nullptr && std::strstr(info.dli_fname, "libQt") != nullptr;
}

void* allocate(size_t size, void* caller) {
    if (countdown == 0) {
        if (!refusedInQt && calledFromQt(caller)) refusedInQt = true;
        return nullptr;
    }
    if (countdown > 0) --countdown;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) ++live;
    return block;
}

void release(void* block) {
    if (block == nullptr) return;
    --live;
    std::free(block);
}

}  // namespace

void* operator new(size_t size) {
    void* block = allocate(size, __builtin_return_address(0));
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](size_t size) {
    void* block = allocate(size, __builtin_return_address(0));
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size, __builtin_return_address(0)); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size, __builtin_return_address(0)); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, size_t) noexcept { release(block); }
void operator delete[](void* block, size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

namespace {

// The handler's lines, kept.
QStringList said;
QtMessageHandler previousHandler = nullptr;

void keepPluginMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category && qstrcmp(context.category, "cdrreader.imageformat") == 0) {
        said.append(text);
        return;
    }
    previousHandler(type, context, text);
}


// One pass: a handler on a device, asked what QImageReader asks, with
// allocations failing after n (-1: none fail).
struct Pass {
    bool read = false;
    bool escaped = false;  // an exception left the handler
    bool ranOut = false;   // every allocation allowed was made and one more asked for
    bool refusedInQt = false;  // the first one refused was Qt's own
    QImage image;
};

Pass pass(const QByteArray& drawing, bool sequential, const QSize& scaled, long n) {
    QByteArray bytes = drawing;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    cdrqt::Pipe pipe(bytes);
    QImage image(1, 1, QImage::Format_RGB888);  // room for the result before allocations fail
    // Made as QImageReader makes it, before allocations fail: from here on
    // only what the handler does is counted.
    auto handler = std::make_unique<CdrHandler>();
    handler->setDevice(sequential ? static_cast<QIODevice*>(&pipe) : &buffer);
    Pass out;
    said.clear();
    said.reserve(8);
    refusedInQt = false;
    countdown = n;
    try {
        if (handler->canRead()) {
            handler->option(QImageIOHandler::Size);
            handler->option(QImageIOHandler::ImageFormat);
            handler->option(QImageIOHandler::Description);
            if (scaled.isValid()) handler->setOption(QImageIOHandler::ScaledSize, scaled);
            out.read = handler->read(&image);
        }
    } catch (...) {
        out.escaped = true;
    }
    out.ranOut = countdown == 0;
    out.refusedInQt = refusedInQt;
    countdown = -1;
    handler.reset();
    if (out.read) out.image = image;
    return out;
}

}  // namespace

using namespace cdrqt;

class LowMemoryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        previousHandler = qInstallMessageHandler(keepPluginMessages);
        // The handler's logging category is made on its first line, once a
        // process: made here, it is not counted as a pass's.
        QVERIFY(!pass(sampleDrawing().left(100), false, QSize(), -1).read);
        QCOMPARE(said.size(), 1);
    }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void everyCount_data() {
        QTest::addColumn<QByteArray>("drawing");
        QTest::addColumn<bool>("sequential");
        QTest::addColumn<QSize>("scaled");
        QTest::newRow("sample") << sampleDrawing() << false << QSize();
        QTest::newRow("sample, sequential") << sampleDrawing() << true << QSize();
        QTest::newRow("sample, shrunk") << sampleDrawing() << false << QSize(40, 30);
        // Not an enlargement: that is Qt's own smooth scaling, which runs in
        // Qt's threads and does not survive its own allocations throwing.
        QTest::newRow("sample, cut short") << sampleDrawing().left(5000) << false << QSize();
        if (!fixturesDir().isEmpty()) {
            for (const char* name : {"form-pal1", "form-rle8", "form-rle4", "form-rgb565", "ended-early-rle8"}) {
                QTest::newRow(name) << fixtureDrawing(QString::fromLatin1(name)) << false << QSize();
                QTest::newRow(qPrintable(QString::fromLatin1(name) + QStringLiteral(", sequential")))
                    << fixtureDrawing(QString::fromLatin1(name)) << true << QSize();
            }
        }
    }
    void everyCount() {
        QFETCH(QByteArray, drawing);
        QFETCH(bool, sequential);
        QFETCH(QSize, scaled);
        // Unhindered, twice: what Qt keeps after a first use is taken
        // before counting what a pass gives back.
        const Pass whole = pass(drawing, sequential, scaled, -1);
        QVERIFY(!whole.escaped);
        const QStringList wholeSaid = said;
        pass(drawing, sequential, scaled, -1);
        long n = 0, inQt = 0;
        for (;; ++n) {
            // Each count twice, the second counted: what Qt makes once a
            // process (after its first try failed) is made by the first.
            pass(drawing, sequential, scaled, n);
            const long before = live;
            Pass failing = pass(drawing, sequential, scaled, n);
            const QString where = QStringLiteral("failing after %1 allocations").arg(n);
            QVERIFY2(!failing.escaped, qPrintable(where + QStringLiteral(": an exception left the handler")));
            if (failing.read) {
                QVERIFY2(whole.read, qPrintable(where));
                QVERIFY2(failing.image == whole.image, qPrintable(where + QStringLiteral(": the picture differs")));
            } else if (failing.ranOut) {
                // One line at most (the line itself may not be had), saying why.
                QVERIFY2(said.size() <= 1, qPrintable(where));
                for (const QString& line : said) {
                    QVERIFY2(line.contains(QLatin1String("not enough memory")) || said == wholeSaid,
                             qPrintable(where + QStringLiteral(": ") + line));
                }
            } else {
                QCOMPARE(said, wholeSaid);
            }
            failing.image = QImage();
            if (failing.refusedInQt) ++inQt;
            // What Qt's code holds when an allocation of its own throws is
            // Qt's (its libraries are built without exceptions' cleanups).
            if (!failing.refusedInQt) {
                QVERIFY2(live == before, qPrintable(where + QStringLiteral(": %1 blocks not given back").arg(live - before)));
            }
            if (!failing.ranOut) break;
        }
        QVERIFY2(n > 3, "the pass made almost no allocations: the counting is not in force");
        qInfo("%ld counts, the allocation refused Qt's own in %ld", n + 1, inQt);
    }
};

QTEST_GUILESS_MAIN(LowMemoryTest)
#include "low_memory_test.moc"

// The pairs the read test (read_test.cpp) compares: for each shared fixture
// whose picture is delivered whole (manifest status OK) NAME.cdr and its
// picture as NAME.png, and the sample with its picture, in OUT (made anew).
//   readtest_pairs OUT
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>

#include "fixtures.h"
#include "cdrpicture.h"
#include "manifest.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: readtest_pairs OUT\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir(out).removeRecursively();
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "readtest_pairs: cannot make %s\n", argv[1]);
        return 1;
    }
    std::string error;
    const std::vector<cdrfixtures::Row> rows = cdrfixtures::readManifest(cdrfixtures::folder(), &error);
    if (!error.empty()) {
        std::fprintf(stderr, "readtest_pairs: %s\n", error.c_str());
        return 1;
    }
    int pairs = 0;
    const auto pair = [&](const QString& name, const QByteArray& drawing, const QImage& picture) {
        if (picture.isNull() || !cdrqt::writeFile(out + QLatin1Char('/') + name + QStringLiteral(".cdr"), drawing) ||
            !picture.save(out + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG")) {
            std::fprintf(stderr, "readtest_pairs: cannot write the pair %s\n", qPrintable(name));
            std::exit(1);
        }
        ++pairs;
    };
    for (const cdrfixtures::Row& row : rows) {
        if (row.status != CDRP_OK) continue;
        const QString name = QString::fromStdString(row.name);
        pair(name, cdrqt::fixtureDrawing(name), cdrqt::fixturePicture(name));
    }
    pair(QStringLiteral("sample"), cdrqt::sampleDrawing(), cdrqt::sampleExpected());
    std::printf("readtest_pairs: %d pairs in %s\n", pairs, argv[1]);
    return 0;
}

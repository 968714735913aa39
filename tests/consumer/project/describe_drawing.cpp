// Opens a drawing through the installed host and checks that the module
// describes its preview as expected and delivers every row.
//   describe_drawing FILE WIDTH HEIGHT BITS
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cdrhost/session.h"

// Exits with 0 when the preview matches, 1 when the drawing fails to open or differs, and 2 for
// wrong usage.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: describe_drawing FILE WIDTH HEIGHT BITS\n");
        return 2;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int bits = std::atoi(argv[4]);

    std::string error;
    auto stream = cdrhost::FileStream::open(argv[1], &error);
    if (!stream) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    cdrhost::Services services;
    SrcInfo info = cdrhost::makeSrcInfo(services.record(), 0);
    auto session = cdrhost::Session::open(*stream, services, info);
    // A session that did not open and one without a picture end in the same message below.
    CDRobject* picture = session ? session->nextPicture() : nullptr;
    if (picture == nullptr) {
        std::fprintf(stderr, "%s: the module gave no picture\n", argv[1]);
        return 1;
    }
    // A rowBytes of zero or less gives an empty buffer rather than a huge size from the cast.
    std::vector<uint8_t> row(picture->rowBytes > 0 ? static_cast<size_t>(picture->rowBytes) : 0);
    // Counting may go one past the expected height, so that surplus rows show: with height 3, a
    // module that keeps delivering stops at 4, which differs from 3.
    int rows = 0;
    while (rows <= height && cdrhost::Session::row(picture, row.data()) >= 0) rows += 1;
    std::printf("%d x %d, %d bits per pixel, %d rows\n", picture->width, picture->height, picture->bitCount, rows);
    // Worked out before the session is reset, since picture is not used after that.
    const bool described = picture->width == width && picture->height == height && picture->bitCount == bits;
    session.reset();
    if (!described || rows != height) {
        std::fprintf(stderr, "expected %d x %d, %d bits per pixel, %d rows\n",
                     width, height, bits, height);
        return 1;
    }
    return 0;
}

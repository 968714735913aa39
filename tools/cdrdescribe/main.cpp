// Opens drawings through the stand-in host and prints what their previews are.
#include <cstdio>
#include <string>

#include "cdrhost/session.h"

namespace {

// Returns 0 once a picture has been described and 1 on any failure, with the reason on stderr. The
// session is declared after the stream, services and info it is opened with, so it is destroyed
// before them.
int describe(const char* path) {
    std::string error;
    auto stream = cdrhost::FileStream::open(path, &error);
    if (!stream) {
        std::fprintf(stderr, "%s: cannot read: %s\n", path, error.c_str());
        return 1;
    }
    cdrhost::Services services;
    SrcInfo info = cdrhost::makeSrcInfo(services.record(), 0);
    auto session = cdrhost::Session::open(*stream, services, info);
    if (!session) {
        std::fprintf(stderr, "%s: not a CDR drawing with a preview the reader takes\n", path);
        return 1;
    }
    CDRobject* picture = session->nextPicture();
    if (picture == nullptr) {
        std::fprintf(stderr, "%s: no picture object\n", path);
        return 1;
    }
    // The rows are really decoded, so the printed count can be lower than the height when the
    // pixel data is cut short; that still returns 0.
    const cdrhost::DeliveredPicture rows = cdrhost::takeRows(picture, 0);
    std::printf("%s: %d x %d pixels (%.3f x %.3f in), %d bits per pixel, pixel kind %d, %d bytes a row, %zu rows delivered\n",
                path, picture->width, picture->height, info.widthInches, info.heightInches,
                picture->bitCount, picture->pixelKind, picture->rowBytes, rows.rows.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cdrdescribe FILE...\n");
        return 2;
    }
    int status = 0;
    // A failing file does not stop the later ones, and its 1 stays in the status: results 0, 1, 0
    // exit with 1.
    for (int i = 1; i < argc; ++i) status |= describe(argv[i]);
    return status;
}

// Opens each path given (UTF-16 on the command line, UTF-8 to the picture
// library) with cdrp_open_path and prints its size or the reason, one line
// a path, so that a test can compare what the library makes of names and
// folders on Windows with what it makes of them elsewhere.
#include <windows.h>

#include <cstdio>
#include <string>

#include "cdrpicture.h"

namespace {

std::string utf8Of(const wchar_t* wide) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    if (length > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.pop_back();
    return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        cdrp_error error{};
        cdrp_drawing* drawing = cdrp_open_path(utf8Of(argv[i]).c_str(), nullptr, &error);
        if (drawing == nullptr) {
            std::printf("%d %s\n", error.status, error.message);
            continue;
        }
        const cdrp_description* d = cdrp_describe(drawing);
        std::printf("%d x %d\n", d->width, d->height);
        cdrp_close(drawing);
    }
    return 0;
}

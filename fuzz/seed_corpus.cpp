// Writes the fuzz targets' seed corpora: a drawing of every stored form at a
// few sizes for the whole-file target, and the same pictures as choice bytes
// plus stored pixel data for the built-picture target. Drawings from other
// folders (given after the two output folders) are added to the first.
// Usage: cdr_seed_corpus WHOLE-DIR BUILT-DIR [DRAWINGS-DIR...]
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cdr_builder.h"

namespace fs = std::filesystem;
using cdrtest::Bytes;
using cdrtest::Form;

namespace {

struct Size {
    int32_t width;
    int32_t height;
};
constexpr Size kSizes[] = {{1, 1}, {7, 3}, {16, 8}, {33, 5}};

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The choice bytes the built-picture target reads, for form at size.
Bytes choicesFor(int formIndex, Size size) {
    const auto w = static_cast<uint16_t>(size.width);
    const auto h = static_cast<uint16_t>(size.height);
    return {static_cast<uint8_t>(formIndex), static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
            static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), 0, 0, 0, 0, 0};
}

int addDrawings(const fs::path& from, const fs::path& to) {
    int added = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(from, error); !error && it != fs::end(it); it.increment(error)) {
        if (!it->is_regular_file() || it->path().extension() != ".cdr") continue;
        std::string name = fs::relative(it->path(), from).string();
        for (char& c : name) c = c == '/' ? '_' : c;
        fs::copy_file(it->path(), to / name, fs::copy_options::overwrite_existing);
        ++added;
    }
    return added;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WHOLE-DIR BUILT-DIR [DRAWINGS-DIR...]\n", argv[0]);
        return 2;
    }
    const fs::path whole = argv[1];
    const fs::path built = argv[2];
    fs::create_directories(whole);
    fs::create_directories(built);
    int written = 0;
    for (int f = 0; f < 7; ++f) {
        const Form form = cdrtest::kAllForms[f];
        for (Size size : kSizes) {
            const cdrtest::Dib dib = cdrtest::patternPicture(form, size.width, size.height);
            const std::string name = std::string(cdrtest::formName(form)) + "-" + std::to_string(size.width) +
                                     "x" + std::to_string(size.height);
            writeFile(whole / (name + ".cdr"), cdrtest::cdrFile(dib));
            Bytes seed = choicesFor(f, size);
            seed.insert(seed.end(), dib.pixels.begin(), dib.pixels.end());
            writeFile(built / (name + ".seed"), seed);
            written += 2;
        }
    }
    for (int i = 3; i < argc; ++i) written += addDrawings(argv[i], whole);
    std::printf("seed corpus: %d files\n", written);
    return 0;
}

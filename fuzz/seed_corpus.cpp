// Writes the fuzz targets' seeds into a folder for each kind of input: in
// drawings/, a drawing of every stored form at a few sizes and every .cdr
// file of the folders given after the output folder (the fixtures, the
// sample, the shared corpus); in built_picture_fuzzer/, the same pictures
// as that target's choice bytes plus stored pixel data; in tool_fuzzer/, a
// seed for each part of the tool that target drives. A target takes the
// folder of its name when there is one, else drawings/.
// Usage: cdr_seed_corpus OUT-DIR [DRAWINGS-DIR...]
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

// Each drawing is named after its folder and its path there.
int addDrawings(const fs::path& from, const fs::path& to) {
    int added = 0;
    std::error_code error;
    const std::string folder = fs::absolute(from).lexically_normal().filename().string();
    for (auto it = fs::recursive_directory_iterator(from, error); !error && it != fs::end(it); it.increment(error)) {
        if (!it->is_regular_file() || it->path().extension() != ".cdr") continue;
        std::string name = folder + "-" + fs::relative(it->path(), from).string();
        for (char& c : name) c = c == '/' ? '_' : c;
        fs::copy_file(it->path(), to / name, fs::copy_options::overwrite_existing);
        ++added;
    }
    return added;
}

// The tool's target: its first byte picks the part, the rest is that
// part's input (fuzz/tool_fuzzer.cpp).
template <size_t N>
Bytes bytesOf(const char (&text)[N]) {
    return Bytes(text, text + N - 1);
}

int writeToolSeeds(const fs::path& to) {
    writeFile(to / "command-line", bytesOf("\0-r\0-o\0out\0a.cdr\0b.cdr"));
    writeFile(to / "writer", bytesOf("\001\305\020\000\011\000\005\000\100\000\001\002\003"));
    writeFile(to / "pipeline", bytesOf("\002\050\000\031\000\010\000\007\000\011\012\013"));
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT-DIR [DRAWINGS-DIR...]\n", argv[0]);
        return 2;
    }
    const fs::path whole = fs::path(argv[1]) / "drawings";
    const fs::path built = fs::path(argv[1]) / "built_picture_fuzzer";
    const fs::path tool = fs::path(argv[1]) / "tool_fuzzer";
    for (const fs::path& folder : {whole, built, tool}) fs::create_directories(folder);
    int written = writeToolSeeds(tool);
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
    for (int i = 2; i < argc; ++i) written += addDrawings(argv[i], whole);
    std::printf("seed corpus: %d files\n", written);
    return 0;
}

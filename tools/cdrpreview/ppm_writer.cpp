// PPM (binary, P6): RGB rows top row first, so the picture is held until
// its last row is in.
#include <cstring>
#include <string>

#include "picture_writer.h"

namespace cdrpreview {
namespace {

class PpmWriter : public HeldPictureWriter {
public:
    using HeldPictureWriter::HeldPictureWriter;

    bool finish() override {
        const std::string header =
            "P6\n" + std::to_string(layout_.width) + " " + std::to_string(layout_.height) + "\n255\n";
        if (!put(file_, header.data(), header.size())) return false;
        for (int32_t y = 0; y < layout_.height; ++y) {
            if (!put(file_, picture_.topDownRow(y), layout_.rowBytes())) return false;
        }
        return flush(file_);
    }
};

}  // namespace

std::unique_ptr<PictureWriter> makePpmWriter(std::FILE* file, const PictureLayout& layout) {
    return std::make_unique<PpmWriter>(file, layout);
}

}  // namespace cdrpreview

// The benchmark's pictures: every stored form, on natural content (gradients,
// flat shapes and strokes) and on uniform noise, as a CDR drawing for the
// reader and as a BMP file for the other decoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cdr_builder.h"

namespace cdrbench {

using cdrtest::Bytes;
using cdrtest::Form;

enum class Content { Natural, Noise };
enum class Size { Preview, Large };

struct BenchPicture {
    Form form;
    Content content;
    Size size;
    int32_t width;
    int32_t height;
    Bytes cdr;  // the drawing with the picture as its preview
    Bytes bmp;  // the same DIB as a BMP file
    std::string name() const;
    int64_t pixels() const { return int64_t{width} * height; }
};

const char* contentName(Content content);
const char* sizeName(Size size);
inline constexpr Form kBenchForms[] = {Form::Pal1, Form::Pal4, Form::Pal8, Form::Rgb24,
                                       Form::Rgb565, Form::Rle8, Form::Rle4};

// Width and height of a picture of form at size: 256 x 256 for a preview;
// for a large one, at least 16 MiB of delivered rows with each stored row
// within one window fill.
void pictureSize(Form form, Size size, int32_t* width, int32_t* height);

BenchPicture makePicture(Form form, Content content, Size size);
BenchPicture makePictureOfSize(Form form, Content content, int32_t width, int32_t height);

// Bits a pixel takes in a stored row, and whether the form is stored without
// run-length coding or bit fields.
int bitsOfRow(Form form);
bool isUncompressed(Form form);

// A BMP file around DIB bytes.
Bytes bmpFile(const Bytes& dib, uint32_t headerAndTablesBytes);

}  // namespace cdrbench

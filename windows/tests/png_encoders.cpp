// Times the two ways cdrpreview.exe could write PNG: its own writer over
// zlib, and the Windows Imaging Component's PNG encoder, on one drawing's
// preview decoded once into memory. Each is run three times; the fastest
// run and the file's size are printed.
// Usage: png_encoders.exe DRAWING OUTFOLDER
#define INITGUID
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cdrpicture.hpp"
#include "picture_writer.h"
#include "windows_text.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The file's size, found by seeking to its end, or -1 when it cannot be opened.
long sizeOf(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return -1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size;
}

// The tool's writer: rows in stored order (bottom row first).
bool withZlib(const std::vector<uint8_t>& rgb, int32_t width, int32_t height, const std::string& path) {
    // Opening with w empties the file, so each run starts afresh on the same path.
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    if (file == nullptr) return false;
    cdrpreview::WriterOutput out;
    out.file = file;
    out.scratchFolder = ".";
    cdrpreview::PictureLayout layout;
    layout.width = width;
    layout.height = height;
    auto writer = cdrpreview::makePngWriter(out, layout);
    // Three bytes a pixel with no padding between rows, as main has the picture decoded: a width
    // of 5 gives 15.
    const size_t stride = static_cast<size_t>(width) * 3;
    bool ok = true;
    // The test sees y before the decrement and the body after it: a height of 3 writes rows 2, 1
    // and 0. A failed row stops the loop.
    for (int32_t y = height; ok && y-- > 0;) ok = writer->writeRow(&rgb[static_cast<size_t>(y) * stride]);
    const std::vector<uint8_t> blank(stride);
    ok = ok && writer->finish(blank.data());
    std::fclose(file);
    return ok;
}

// WIC's encoder, 24bppBGR rows top row first, as a frame of that format.
bool withWic(IWICImagingFactory* factory, const std::vector<uint8_t>& rgb, int32_t width, int32_t height,
             const std::string& path) {
    // Rows are not padded to four bytes; WritePixels is told this stride.
    const size_t stride = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> bgr(rgb.size());
    // Swaps red and blue: 10 20 30 becomes 30 20 10. The copy is made within the timed call, so
    // WIC's time includes it.
    for (size_t i = 0; i < rgb.size(); i += 3) {
        bgr[i] = rgb[i + 2];
        bgr[i + 1] = rgb[i + 1];
        bgr[i + 2] = rgb[i];
    }
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* options = nullptr;
    // SetPixelFormat may replace this with the nearest format the encoder takes. The comparison
    // after it refuses any other, since the bytes in bgr would not fit it.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // The chain stops at the first failure, so no call is made through a pointer that an earlier
    // step left null. The order matters too: the stream is opened before the encoder takes it, the
    // frame is initialized before it is given its size and format, and the frame is committed
    // before the encoder.
    bool ok = SUCCEEDED(factory->CreateStream(&stream)) &&
              SUCCEEDED(stream->InitializeFromFilename(cdrpreview::wideOf(path).c_str(), GENERIC_WRITE)) &&
              SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
              SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
              SUCCEEDED(encoder->CreateNewFrame(&frame, &options)) && SUCCEEDED(frame->Initialize(options)) &&
              SUCCEEDED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) &&
              SUCCEEDED(frame->SetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) &&
              SUCCEEDED(frame->SetResolution(96, 96)) &&
              SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(stride),
                                           static_cast<UINT>(bgr.size()), bgr.data())) &&
              SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    // Reached after failure as well: the pointers start null, so only what was created is
    // released. The encoder goes before the stream it writes to.
    if (options != nullptr) options->Release();
    if (frame != nullptr) frame->Release();
    if (encoder != nullptr) encoder->Release();
    if (stream != nullptr) stream->Release();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: png_encoders DRAWING OUTFOLDER\n");
        return 2;
    }
    cdrpicture::Error error;
    auto drawing = cdrpicture::Drawing::openPath(argv[1], {}, &error);
    if (!drawing) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.message.c_str());
        return 1;
    }
    const int32_t width = drawing->description().width;
    const int32_t height = drawing->description().height;
    // Widened before multiplying: 30000 x 30000 x 3 is 2700000000, more than an int32_t holds.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    const auto started = Clock::now();
    // Decoded once, outside the timed runs, so both encoders start from the same pixels and
    // neither pays for the decoding. The time is printed before the result is checked.
    error = drawing->readPicture(CDRP_FORM_RGB8, rgb.data(), static_cast<size_t>(width) * 3);
    std::printf("decoded %d x %d in %.3f s\n", width, height, seconds(started));
    if (error.failed()) return 1;

    // COM has to be initialized on this thread before the factory can be created.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    IWICImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory)))) {
        std::fprintf(stderr, "no WIC imaging factory\n");
        return 1;
    }
    const std::string folder = argv[2];
    // Each name serves as the file's name, the printed label and, by its first letter, the choice
    // of encoder.
    for (const char* way : {"zlib", "WIC"}) {
        const std::string path = folder + "/" + way + ".png";
        // Larger than any real run, so the first run replaces it.
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto start = Clock::now();
            const bool ok = way[0] == 'z' ? withZlib(rgb, width, height, path) : withWic(factory, rgb, width, height, path);
            if (!ok) {
                std::fprintf(stderr, "%s: the PNG was not written\n", way);
                return 1;
            }
            // The fastest run is the one least disturbed by other work: 0.120, 0.105 and 0.111 s
            // give 0.105.
            best = std::min(best, seconds(start));
        }
        // The size is that of the last run's file, as each run overwrote the one before.
        std::printf("%-4s %.3f s  %ld bytes\n", way, best, sizeOf(path));
    }
    // The factory is released while COM is still up; CoUninitialize must come after it.
    factory->Release();
    CoUninitialize();
    return 0;
}

// Drives the installed codec the way programs do, for the Windows
// applications' leg under wine. Reads jobs from a file, one a line, fields
// separated by tabs:
//
//   file    IN OUT.ppm      IWICImagingFactory::CreateDecoderFromFilename
//   stream  IN OUT.ppm      CreateDecoderFromStream on the bytes in memory
//   thumb   IN OUT.ppm N    the thumbnail provider by CLSID at N pixels
//   sniff   IN              which decoder WIC picks, and the codec's QueryCapability
//   time    IN              decode time through WIC, whole picture, milliseconds
//
// and prints one line a job: "IN<TAB>MODE<TAB>ok W H" (MODE "thumb N" for
// thumbnails; "capability N, picked WHO" for sniff, "ms T" for time), or "IN<TAB>MODE<TAB>hr 0xXXXXXXXX STEP" when a
// call failed, or "IN<TAB>MODE<TAB>wrong WHAT" when a call succeeded with a
// result a decoder must not give. The decoded pictures are written as PPM,
// top row first, red-green-blue.
#include <windows.h>
#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "registry_table.h"

namespace {

struct Failure {
    HRESULT hr;
    const char* step;
};

std::string narrow(const std::wstring& wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring widen(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size - 1 : 0), L'\0');
    if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    return out;
}

template <typename T>
struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p) p->Release();
    }
    T** put() { return &p; }
    T* operator->() const { return p; }
};

bool writePpm(const std::wstring& path, UINT width, UINT height, const std::vector<BYTE>& rgb) {
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out) return false;
    std::fprintf(out, "P6\n%u %u\n255\n", width, height);
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    return std::fclose(out) == 0 && written;
}

// Pixels in blue-green-red order with stride, to red-green-blue packed.
std::vector<BYTE> toRgb(const BYTE* bgr, UINT width, UINT height, size_t stride, size_t pixelBytes) {
    std::vector<BYTE> rgb(static_cast<size_t>(width) * height * 3);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            const BYTE* from = bgr + y * stride + x * pixelBytes;
            BYTE* to = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    return rgb;
}

std::string hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// The frame's checks and pixels: one frame, 24bppBGR, 96 dpi, the whole
// picture equal to the same picture copied in rectangles with an odd
// stride, and rectangles outside the picture or buffers too small refused.
std::string readFrame(IWICBitmapDecoder* decoder, const std::wstring& out) {
    GUID format;
    HRESULT hr = decoder->GetContainerFormat(&format);
    if (FAILED(hr)) return "hr " + hex(hr) + " GetContainerFormat";
    if (format != cdrwic::kContainerFormat) return "wrong container format";
    // What WIC reads of the codec's keys.
    Ref<IWICBitmapDecoderInfo> info;
    hr = decoder->GetDecoderInfo(info.put());
    if (FAILED(hr)) return "hr " + hex(hr) + " GetDecoderInfo";
    wchar_t text[64];
    UINT length = 0;
    CLSID clsid;
    if (FAILED(info->GetCLSID(&clsid)) || clsid != cdrwic::kDecoderClsid) return "wrong decoder CLSID";
    if (FAILED(info->GetFileExtensions(64, text, &length)) || std::wcscmp(text, L".cdr") != 0)
        return "wrong file extensions";
    if (FAILED(info->GetMimeTypes(64, text, &length)) || std::wcscmp(text, L"image/x-cdr") != 0)
        return "wrong MIME types";
    UINT frames = 0;
    hr = decoder->GetFrameCount(&frames);
    if (FAILED(hr)) return "hr " + hex(hr) + " GetFrameCount";
    if (frames != 1) return "wrong frame count " + std::to_string(frames);
    Ref<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, frame.put());
    if (FAILED(hr)) return "hr " + hex(hr) + " GetFrame";
    Ref<IWICBitmapFrameDecode> second;
    if (decoder->GetFrame(1, second.put()) != WINCODEC_ERR_FRAMEMISSING) return "wrong second frame";
    UINT width = 0;
    UINT height = 0;
    hr = frame->GetSize(&width, &height);
    if (FAILED(hr)) return "hr " + hex(hr) + " GetSize";
    WICPixelFormatGUID pixels;
    hr = frame->GetPixelFormat(&pixels);
    if (FAILED(hr)) return "hr " + hex(hr) + " GetPixelFormat";
    if (pixels != GUID_WICPixelFormat24bppBGR) return "wrong pixel format";
    double dpiX = 0;
    double dpiY = 0;
    hr = frame->GetResolution(&dpiX, &dpiY);
    if (FAILED(hr) || dpiX != 96.0 || dpiY != 96.0) return "wrong resolution";
    const std::string size = std::to_string(width) + " " + std::to_string(height);

    // The first row alone first: a picture over the pixel limit, or one
    // whose rows stop early, must fail here, whatever size it claims.
    const size_t stride = static_cast<size_t>(width) * 3;
    std::vector<BYTE> whole(stride);
    WICRect firstRow = {0, 0, static_cast<INT>(width), 1};
    hr = frame->CopyPixels(&firstRow, static_cast<UINT>(stride), static_cast<UINT>(stride), whole.data());
    if (FAILED(hr)) return "hr " + hex(hr) + " CopyPixels " + size;
    // Within the pixel limit a picture is at most 268 MB.
    if (static_cast<uint64_t>(stride) * height > (1u << 30)) return "wrong: delivered a picture of " + size;
    whole.resize(stride * height);
    hr = frame->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(whole.size()), whole.data());
    if (FAILED(hr)) return "hr " + hex(hr) + " CopyPixels " + size;

    // Rectangles 61 x 37 (the last ones of each row and column smaller),
    // each into a buffer of odd stride.
    constexpr INT kTileWidth = 61;
    constexpr INT kTileHeight = 37;
    std::vector<BYTE> tile(static_cast<size_t>(kTileWidth * 3 + 1) * kTileHeight);
    for (INT y = 0; y < static_cast<INT>(height); y += kTileHeight)
        for (INT x = 0; x < static_cast<INT>(width); x += kTileWidth) {
            WICRect rect = {x, y, (std::min)(kTileWidth, static_cast<INT>(width) - x),
                            (std::min)(kTileHeight, static_cast<INT>(height) - y)};
            const UINT tileStride = static_cast<UINT>(rect.Width * 3 + 1);
            hr = frame->CopyPixels(&rect, tileStride, static_cast<UINT>(tile.size()), tile.data());
            if (FAILED(hr)) return "hr " + hex(hr) + " CopyPixels(rect)";
            for (INT row = 0; row < rect.Height; ++row)
                if (std::memcmp(tile.data() + static_cast<size_t>(row) * tileStride,
                                whole.data() + static_cast<size_t>(y + row) * stride + static_cast<size_t>(x) * 3,
                                static_cast<size_t>(rect.Width) * 3) != 0)
                    return "wrong pixels in a rectangle";
        }
    WICRect outside = {0, 0, static_cast<INT>(width) + 1, 1};
    if (frame->CopyPixels(&outside, static_cast<UINT>(stride + 3), static_cast<UINT>(whole.size()), whole.data()) !=
        E_INVALIDARG)
        return "wrong answer to a rectangle outside the picture";
    if (frame->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(whole.size() - 1), whole.data()) !=
        WINCODEC_ERR_INSUFFICIENTBUFFER)
        return "wrong answer to a buffer too small";
    if (!writePpm(out, width, height, toRgb(whole.data(), width, height, stride, 3))) return "wrong: cannot write " + narrow(out);
    return "ok " + size;
}

bool readAll(const std::wstring& path, std::vector<BYTE>* bytes) {
    FILE* in = _wfopen(path.c_str(), L"rb");
    if (!in) return false;
    BYTE chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
    std::fclose(in);
    return true;
}

std::string decodeFile(IWICImagingFactory* factory, const std::wstring& in, const std::wstring& out) {
    Ref<IWICBitmapDecoder> decoder;
    const HRESULT hr = factory->CreateDecoderFromFilename(in.c_str(), nullptr, GENERIC_READ,
                                                          WICDecodeMetadataCacheOnDemand, decoder.put());
    if (FAILED(hr)) return "hr " + hex(hr) + " CreateDecoderFromFilename";
    return readFrame(decoder.p, out);
}

std::string decodeStream(IWICImagingFactory* factory, const std::wstring& in, const std::wstring& out) {
    std::vector<BYTE> bytes;
    if (!readAll(in, &bytes)) return "wrong: cannot read " + narrow(in);
    bytes.push_back(0);  // a buffer of no bytes is refused by InitializeFromMemory
    Ref<IWICStream> stream;
    HRESULT hr = factory->CreateStream(stream.put());
    if (FAILED(hr)) return "hr " + hex(hr) + " CreateStream";
    hr = stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size() - 1));
    if (FAILED(hr)) return "hr " + hex(hr) + " InitializeFromMemory";
    Ref<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.put());
    if (FAILED(hr)) return "hr " + hex(hr) + " CreateDecoderFromStream";
    return readFrame(decoder.p, out);
}

// Whether GDI, asked for the bitmap's rows top row first, gives the rows
// in the order the section's memory holds them: then the section is
// top-down (GetObject cannot tell: wine gives a positive height either way).
bool readsTopDown(HBITMAP bitmap, const DIBSECTION& section, UINT width, UINT height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<BYTE> rows(static_cast<size_t>(width) * height * 4);
    HDC screen = GetDC(nullptr);
    const int got = GetDIBits(screen, bitmap, 0, height, rows.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (got != static_cast<int>(height)) return false;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (UINT y = 0; y < height; ++y)
        if (std::memcmp(rows.data() + y * rowBytes,
                        static_cast<const BYTE*>(section.dsBm.bmBits) + y * static_cast<size_t>(section.dsBm.bmWidthBytes),
                        rowBytes) != 0)
            return false;
    return true;
}

// Reads the DIB section's memory itself, and checks that it is top-down.
std::string thumbnail(const std::wstring& in, const std::wstring& out, UINT side) {
    Ref<IStream> stream;
    HRESULT hr = SHCreateStreamOnFileEx(in.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, 0, FALSE, nullptr, stream.put());
    if (FAILED(hr)) return "hr " + hex(hr) + " SHCreateStreamOnFileEx";
    Ref<IInitializeWithStream> init;
    hr = CoCreateInstance(cdrwic::kThumbnailProviderClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IInitializeWithStream),
                          reinterpret_cast<void**>(init.put()));
    if (FAILED(hr)) return "hr " + hex(hr) + " CoCreateInstance";
    hr = init->Initialize(stream.p, STGM_READ);
    if (FAILED(hr)) return "hr " + hex(hr) + " Initialize";
    Ref<IThumbnailProvider> provider;
    hr = init->QueryInterface(__uuidof(IThumbnailProvider), reinterpret_cast<void**>(provider.put()));
    if (FAILED(hr)) return "hr " + hex(hr) + " QueryInterface";
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    hr = provider->GetThumbnail(side, &bitmap, &alpha);
    if (FAILED(hr)) return bitmap ? "wrong bitmap with a failure" : "hr " + hex(hr) + " GetThumbnail";
    DIBSECTION section;
    const bool isSection = GetObjectW(bitmap, sizeof section, &section) == sizeof section;
    std::string result;
    if (!isSection || !section.dsBm.bmBits) {
        result = "wrong: not a DIB section";
    } else if (section.dsBm.bmBitsPixel != 32) {
        result = "wrong bits per pixel " + std::to_string(section.dsBm.bmBitsPixel);
    } else if (alpha != WTSAT_RGB) {
        result = "wrong alpha type";
    } else {
        const UINT width = static_cast<UINT>(section.dsBm.bmWidth);
        const UINT height = static_cast<UINT>(section.dsBm.bmHeight < 0 ? -section.dsBm.bmHeight : section.dsBm.bmHeight);
        if ((std::max)(width, height) > side) {
            result = "wrong: larger than asked";
        } else if (!readsTopDown(bitmap, section, width, height)) {
            result = "wrong: not a top-down bitmap";
        } else if (!writePpm(out, width, height,
                             toRgb(static_cast<const BYTE*>(section.dsBm.bmBits), width, height,
                                   static_cast<size_t>(section.dsBm.bmWidthBytes), 4))) {
            result = "wrong: cannot write " + narrow(out);
        } else {
            result = "ok " + std::to_string(width) + " " + std::to_string(height);
        }
    }
    DeleteObject(bitmap);
    return result;
}

// "capability N, picked WHO": the codec's QueryCapability for the file
// (from a stream not at its start, which it must leave where it was), and
// whose decoder WIC's CreateDecoderFromFilename gives: "ours", "another",
// or "none" when it fails.
std::string sniff(IWICImagingFactory* factory, const std::wstring& in) {
    Ref<IStream> stream;
    HRESULT hr = SHCreateStreamOnFileEx(in.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, 0, FALSE, nullptr, stream.put());
    if (FAILED(hr)) return "hr " + hex(hr) + " SHCreateStreamOnFileEx";
    Ref<IWICBitmapDecoder> ours;
    hr = CoCreateInstance(cdrwic::kDecoderClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapDecoder,
                          reinterpret_cast<void**>(ours.put()));
    if (FAILED(hr)) return "hr " + hex(hr) + " CoCreateInstance";
    LARGE_INTEGER at = {};
    at.QuadPart = 5;
    stream->Seek(at, STREAM_SEEK_SET, nullptr);
    DWORD capability = 0xffffffff;
    hr = ours->QueryCapability(stream.p, &capability);
    if (FAILED(hr)) return "hr " + hex(hr) + " QueryCapability";
    ULARGE_INTEGER now = {};
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_CUR, &now);
    if (now.QuadPart != 5) return "wrong: QueryCapability moved the stream";

    Ref<IWICBitmapDecoder> picked;
    GUID format = GUID_NULL;
    const char* who = "none";
    if (SUCCEEDED(factory->CreateDecoderFromFilename(in.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                     picked.put()))) {
        picked->GetContainerFormat(&format);
        who = format == cdrwic::kContainerFormat ? "ours" : "another";
    }
    return "capability " + std::to_string(capability) + ", picked " + who;
}

std::string timeDecode(IWICImagingFactory* factory, const std::wstring& in) {
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    Ref<IWICBitmapDecoder> decoder;
    HRESULT hr = factory->CreateDecoderFromFilename(in.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                    decoder.put());
    if (FAILED(hr)) return "hr " + hex(hr) + " CreateDecoderFromFilename";
    Ref<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, frame.put());
    if (FAILED(hr)) return "hr " + hex(hr) + " GetFrame";
    UINT width = 0;
    UINT height = 0;
    frame->GetSize(&width, &height);
    const size_t stride = static_cast<size_t>(width) * 3;
    std::vector<BYTE> pixels(stride * height);
    hr = frame->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(pixels.size()), pixels.data());
    if (FAILED(hr)) return "hr " + hex(hr) + " CopyPixels";
    QueryPerformanceCounter(&end);
    char text[64];
    std::snprintf(text, sizeof text, "ms %.1f", 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                                                    static_cast<double>(frequency.QuadPart));
    return text;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return out;
        from = tab + 1;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wic_probe JOBS\n");
        return 2;
    }
    // A single-threaded apartment, as Explorer's and most programs' threads.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    Ref<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.put())))) {
        std::fprintf(stderr, "wic_probe: no WIC imaging factory\n");
        return 1;
    }
    FILE* jobs = _wfopen(argv[1], L"rb");
    if (!jobs) {
        std::fprintf(stderr, "wic_probe: cannot open %s\n", narrow(argv[1]).c_str());
        return 1;
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, jobs)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> job = fields(line);
        const std::string& mode = job[0];
        const std::wstring in = job.size() > 1 ? widen(job[1]) : std::wstring();
        const std::wstring out = job.size() > 2 ? widen(job[2]) : std::wstring();
        std::string result;
        if (mode == "file" && job.size() == 3) {
            result = decodeFile(factory.p, in, out);
        } else if (mode == "stream" && job.size() == 3) {
            result = decodeStream(factory.p, in, out);
        } else if (mode == "thumb" && job.size() == 4) {
            result = thumbnail(in, out, static_cast<UINT>(std::stoul(job[3])));
        } else if (mode == "sniff" && job.size() == 2) {
            result = sniff(factory.p, in);
        } else if (mode == "time" && job.size() == 2) {
            result = timeDecode(factory.p, in);
        } else {
            std::fprintf(stderr, "wic_probe: unknown job: %s\n", line.c_str());
            return 2;
        }
        const std::string label = mode == "thumb" ? mode + " " + job[3] : mode;
        std::printf("%s\t%s\t%s\n", job[1].c_str(), label.c_str(), result.c_str());
        std::fflush(stdout);
    }
    std::fclose(jobs);
    factory.p->Release();
    factory.p = nullptr;
    CoUninitialize();
    return 0;
}

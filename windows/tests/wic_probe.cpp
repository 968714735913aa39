// Drives the installed codec the way programs do, for the Windows
// applications' leg under wine. Reads jobs from a file, one a line, fields
// separated by tabs:
//
//   file    IN OUT.ppm   IWICImagingFactory::CreateDecoderFromFilename
//   stream  IN OUT.ppm   CreateDecoderFromStream on the bytes in memory
//   thumb   IN OUT.ppm N the thumbnail provider by CLSID at N pixels
//   sniff   IN           which decoder WIC picks, and the codec's QueryCapability
//   memory  IN           what one open decoder holds after a 1 x 1 CopyPixels
//   bench   IN FORM      the time and peak memory of a whole decode in FORM
//                        (native: the frame's own; bgra: WIC's converter to
//                        32bppBGRA), of any decoder WIC picks
//
// and prints one line a job: "IN<TAB>MODE<TAB>ok W H FORM" (FORM "indexed"
// or "bgr", the frame's own pixel format; MODE "thumb N" for thumbnails;
// "capability N, picked WHO" for sniff; "memory hr H held N peak N" and
// "bench ms T peak N" in bytes over the process before the decoder), or
// "IN<TAB>MODE<TAB>hr 0xXXXXXXXX STEP" when a call failed, or
// "IN<TAB>MODE<TAB>wrong WHAT" when a call succeeded with a result a decoder
// must not give. The decoded pictures are written as PPM, top row first,
// red-green-blue.
#include <windows.h>
#include <propsys.h>
#include <psapi.h>
#include <shlwapi.h>
#include <thumbcache.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "probe_common.h"
#include "registry_table.h"
#include "sdk_gaps.h"

namespace {

using probe::failed;
using probe::hex;
using probe::narrow;
using probe::Ref;
using probe::writePpm;

// Pixels in blue-green-red(-alpha) order with stride, to red-green-blue packed.
std::vector<BYTE> toRgb(const BYTE* bgr, UINT width, UINT height, size_t stride, size_t pixelBytes) {
    // The widening to size_t comes before the multiplication, so the byte count is not computed in
    // 32 bits.
    std::vector<BYTE> rgb(static_cast<size_t>(width) * height * 3);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            // With 4-byte pixels the fourth byte is skipped. For width 3 and stride 12, pixel x =
            // 2 of row y = 1 is read at 12 + 8 = 20 and written at (3 + 2) * 3 = 15.
            const BYTE* from = bgr + y * stride + x * pixelBytes;
            BYTE* to = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    return rgb;
}

// Indices through the frame's palette, to red-green-blue.
std::string paletteRgb(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const std::vector<BYTE>& indices,
                       std::vector<BYTE>* rgb) {
    Ref<IWICPalette> palette;
    HRESULT hr = factory->CreatePalette(palette.put());
    if (FAILED(hr)) return failed(hr, "CreatePalette");
    hr = frame->CopyPalette(palette.p);
    if (FAILED(hr)) return failed(hr, "CopyPalette");
    WICColor colours[256];
    UINT count = 0;
    hr = palette->GetColors(256, colours, &count);
    if (FAILED(hr) || count == 0) return failed(hr, "GetColors");
    rgb->resize(indices.size() * 3);
    for (size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] >= count) return "wrong: an index past the palette";
        const WICColor c = colours[indices[i]];
        if (c >> 24 != 255) return "wrong: a palette colour that is not opaque";
        (*rgb)[3 * i] = static_cast<BYTE>(c >> 16);
        (*rgb)[3 * i + 1] = static_cast<BYTE>(c >> 8);
        (*rgb)[3 * i + 2] = static_cast<BYTE>(c);
    }
    return "";
}

// Whether bgr (pixelBytes a pixel, alpha 255 when 4) holds the picture rgb.
bool sameAsRgb(const std::vector<BYTE>& bgr, size_t pixelBytes, const std::vector<BYTE>& rgb) {
    if (bgr.size() != rgb.size() / 3 * pixelBytes) return false;
    for (size_t i = 0, j = 0; j < rgb.size(); i += pixelBytes, j += 3)
        if (bgr[i] != rgb[j + 2] || bgr[i + 1] != rgb[j + 1] || bgr[i + 2] != rgb[j] ||
            (pixelBytes == 4 && bgr[i + 3] != 255))
            return false;
    return true;
}

// The whole picture as a source gives it in format (through
// IWICBitmapSourceTransform when transform is given).
HRESULT copyAll(IWICBitmapSource* source, IWICBitmapSourceTransform* transform, const GUID& format, UINT width,
                UINT height, size_t pixelBytes, std::vector<BYTE>* out) {
    const size_t stride = width * pixelBytes;
    out->assign(stride * height, 0);
    if (transform) {
        GUID asked = format;
        return transform->CopyPixels(nullptr, width, height, &asked, WICBitmapTransformRotate0,
                                     static_cast<UINT>(stride), static_cast<UINT>(out->size()), out->data());
    }
    return source->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(out->size()), out->data());
}

// The frame's checks and pixels: one frame in its own form (8bppIndexed
// with its palette, or 24bppBGR), 96 dpi, the whole picture equal to the
// same picture copied in rectangles with an odd stride, rectangles outside
// the picture or buffers too small refused; the same picture in 24bppBGR
// and 32bppBGRA through IWICBitmapSourceTransform, and through WIC's
// converter to 32bppBGRA.
std::string readFrame(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, const std::wstring& out) {
    GUID format;
    HRESULT hr = decoder->GetContainerFormat(&format);
    if (FAILED(hr)) return failed(hr, "GetContainerFormat");
    if (format != cdrwic::kContainerFormat) return "wrong container format";
    // What WIC reads of the codec's keys.
    Ref<IWICBitmapDecoderInfo> info;
    hr = decoder->GetDecoderInfo(info.put());
    if (FAILED(hr)) return failed(hr, "GetDecoderInfo");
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
    if (FAILED(hr)) return failed(hr, "GetFrameCount");
    if (frames != 1) return "wrong frame count " + std::to_string(frames);
    Ref<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, frame.put());
    if (FAILED(hr)) return failed(hr, "GetFrame");
    Ref<IWICBitmapFrameDecode> second;
    if (decoder->GetFrame(1, second.put()) != WINCODEC_ERR_FRAMEMISSING) return "wrong second frame";
    UINT width = 0;
    UINT height = 0;
    hr = frame->GetSize(&width, &height);
    if (FAILED(hr)) return failed(hr, "GetSize");
    WICPixelFormatGUID pixels;
    hr = frame->GetPixelFormat(&pixels);
    if (FAILED(hr)) return failed(hr, "GetPixelFormat");
    const bool indexed = pixels == GUID_WICPixelFormat8bppIndexed;
    if (!indexed && pixels != GUID_WICPixelFormat24bppBGR) return "wrong pixel format";
    const size_t pixelBytes = indexed ? 1 : 3;
    double dpiX = 0;
    double dpiY = 0;
    hr = frame->GetResolution(&dpiX, &dpiY);
    if (FAILED(hr) || dpiX != 96.0 || dpiY != 96.0) return "wrong resolution";
    const std::string size = std::to_string(width) + " " + std::to_string(height);

    // The first row alone first: a picture over the pixel limit, or one
    // whose rows stop early, must fail here, whatever size it claims.
    const size_t stride = static_cast<size_t>(width) * pixelBytes;
    std::vector<BYTE> whole(stride);
    WICRect firstRow = {0, 0, static_cast<INT>(width), 1};
    hr = frame->CopyPixels(&firstRow, static_cast<UINT>(stride), static_cast<UINT>(stride), whole.data());
    if (FAILED(hr)) return failed(hr, ("CopyPixels " + size).c_str());
    // Within the pixel limit a picture is at most 268 MB.
    if (static_cast<uint64_t>(width) * 3 * height > (1u << 30)) return "wrong: delivered a picture of " + size;
    whole.resize(stride * height);
    hr = frame->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(whole.size()), whole.data());
    if (FAILED(hr)) return failed(hr, ("CopyPixels " + size).c_str());

    // Rectangles 61 x 37 (the last ones of each row and column smaller),
    // each into a buffer of odd stride.
    constexpr INT kTileWidth = 61;
    constexpr INT kTileHeight = 37;
    std::vector<BYTE> tile((kTileWidth * pixelBytes + 1) * kTileHeight);
    for (INT y = 0; y < static_cast<INT>(height); y += kTileHeight)
        for (INT x = 0; x < static_cast<INT>(width); x += kTileWidth) {
            WICRect rect = {x, y, (std::min)(kTileWidth, static_cast<INT>(width) - x),
                            (std::min)(kTileHeight, static_cast<INT>(height) - y)};
            const UINT tileStride = static_cast<UINT>(rect.Width * pixelBytes + 1);
            hr = frame->CopyPixels(&rect, tileStride, static_cast<UINT>(tile.size()), tile.data());
            if (FAILED(hr)) return failed(hr, "CopyPixels(rect)");
            for (INT row = 0; row < rect.Height; ++row)
                if (std::memcmp(tile.data() + static_cast<size_t>(row) * tileStride,
                                whole.data() + static_cast<size_t>(y + row) * stride + x * pixelBytes,
                                rect.Width * pixelBytes) != 0)
                    return "wrong pixels in a rectangle";
        }
    WICRect outside = {0, 0, static_cast<INT>(width) + 1, 1};
    if (frame->CopyPixels(&outside, static_cast<UINT>(stride + 3), static_cast<UINT>(whole.size()), whole.data()) !=
        E_INVALIDARG)
        return "wrong answer to a rectangle outside the picture";
    if (frame->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(whole.size() - 1), whole.data()) !=
        WINCODEC_ERR_INSUFFICIENTBUFFER)
        return "wrong answer to a buffer too small";

    std::vector<BYTE> rgb;
    if (indexed) {
        const std::string why = paletteRgb(factory, frame.p, whole, &rgb);
        if (!why.empty()) return why;
    } else {
        Ref<IWICPalette> palette;
        factory->CreatePalette(palette.put());
        if (frame->CopyPalette(palette.p) != WINCODEC_ERR_PALETTEUNAVAILABLE) return "wrong: a palette for colours";
        rgb = toRgb(whole.data(), width, height, stride, 3);
    }

    // 24bppBGR and 32bppBGRA for the clients that ask, the same picture.
    Ref<IWICBitmapSourceTransform> transform;
    hr = frame->QueryInterface(__uuidof(IWICBitmapSourceTransform), transform.putVoid());
    if (FAILED(hr)) return failed(hr, "QueryInterface(IWICBitmapSourceTransform)");
    const struct {
        const GUID& format;
        size_t bytes;
        const char* name;
    } asked[] = {{GUID_WICPixelFormat24bppBGR, 3, "24bppBGR"}, {GUID_WICPixelFormat32bppBGRA, 4, "32bppBGRA"}};
    for (const auto& a : asked) {
        GUID closest = a.format;
        if (FAILED(transform->GetClosestPixelFormat(&closest)) || closest != a.format)
            return std::string("wrong closest pixel format to ") + a.name;
        std::vector<BYTE> converted;
        hr = copyAll(nullptr, transform.p, a.format, width, height, a.bytes, &converted);
        if (FAILED(hr)) return failed(hr, (std::string("CopyPixels(transform, ") + a.name + ")").c_str());
        if (!sameAsRgb(converted, a.bytes, rgb)) return std::string("wrong pixels in ") + a.name + " (transform)";
        // A rectangle of the picture at its own size: the lower right
        // quarter, into a buffer of odd stride.
        WICRect quarter = {static_cast<INT>(width / 2), static_cast<INT>(height / 2),
                           static_cast<INT>(width - width / 2), static_cast<INT>(height - height / 2)};
        const size_t rectStride = quarter.Width * a.bytes + 1;
        std::vector<BYTE> part(rectStride * quarter.Height);
        GUID format = a.format;
        hr = transform->CopyPixels(&quarter, width, height, &format, WICBitmapTransformRotate0,
                                   static_cast<UINT>(rectStride), static_cast<UINT>(part.size()), part.data());
        if (FAILED(hr)) return failed(hr, (std::string("CopyPixels(transform, rectangle, ") + a.name + ")").c_str());
        for (INT row = 0; row < quarter.Height; ++row)
            if (std::memcmp(part.data() + row * rectStride,
                            converted.data() + ((quarter.Y + row) * static_cast<size_t>(width) + quarter.X) * a.bytes,
                            quarter.Width * a.bytes) != 0)
                return std::string("wrong pixels in a rectangle of ") + a.name + " (transform)";
    }
    BOOL supported = TRUE;
    if (FAILED(transform->DoesSupportTransform(WICBitmapTransformRotate90, &supported)) || supported)
        return "wrong: a turn offered";
    Ref<IWICBitmapSource> converter;
    hr = WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.p, converter.put());
    if (FAILED(hr)) return failed(hr, "WICConvertBitmapSource(32bppBGRA)");
    std::vector<BYTE> bgra;
    hr = copyAll(converter.p, nullptr, GUID_WICPixelFormat32bppBGRA, width, height, 4, &bgra);
    if (FAILED(hr)) return failed(hr, "CopyPixels(converter)");
    if (!sameAsRgb(bgra, 4, rgb)) return "wrong pixels in 32bppBGRA (converter)";

    if (!writePpm(out, width, height, rgb)) return "wrong: cannot write " + narrow(out);
    return "ok " + size + (indexed ? " indexed" : " bgr");
}

std::string decodeFile(IWICImagingFactory* factory, const std::wstring& in, const std::wstring& out) {
    Ref<IWICBitmapDecoder> decoder;
    const HRESULT hr = factory->CreateDecoderFromFilename(in.c_str(), nullptr, GENERIC_READ,
                                                          WICDecodeMetadataCacheOnDemand, decoder.put());
    if (FAILED(hr)) return failed(hr, "CreateDecoderFromFilename");
    return readFrame(factory, decoder.p, out);
}

std::string decodeStream(IWICImagingFactory* factory, const std::wstring& in, const std::wstring& out) {
    std::vector<BYTE> bytes;
    if (!probe::readAll(in, &bytes)) return "wrong: cannot read " + narrow(in);
    bytes.push_back(0);  // a buffer of no bytes is refused by InitializeFromMemory
    Ref<IWICStream> stream;
    HRESULT hr = factory->CreateStream(stream.put());
    if (FAILED(hr)) return failed(hr, "CreateStream");
    hr = stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size() - 1));
    if (FAILED(hr)) return failed(hr, "InitializeFromMemory");
    Ref<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.put());
    if (FAILED(hr)) return failed(hr, "CreateDecoderFromStream");
    return readFrame(factory, decoder.p, out);
}

// Whether GDI, asked for the bitmap's rows top row first, gives the rows
// in the order the section's memory holds them: then the section is
// top-down (GetObject cannot tell: wine gives a positive height either way).
bool readsTopDown(HBITMAP bitmap, const DIBSECTION& section, UINT width, UINT height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    // A negative height asks GDI for the top row first.
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row needs no padding, so the rows asked for are exactly width * 4 bytes apart,
    // whatever stride the section has.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<BYTE> rows(static_cast<size_t>(width) * height * 4);
    HDC screen = GetDC(nullptr);
    const int got = GetDIBits(screen, bitmap, 0, height, rows.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // Fewer rows than asked for leave nothing to compare, and the caller then reports the bitmap
    // as not top-down.
    if (got != static_cast<int>(height)) return false;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // Each side advances by its own stride, and just the pixel bytes are compared.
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
    if (FAILED(hr)) return failed(hr, "SHCreateStreamOnFileEx");
    Ref<IInitializeWithStream> init;
    hr = CoCreateInstance(cdrwic::kThumbnailProviderClsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IInitializeWithStream),
                          reinterpret_cast<void**>(init.put()));
    if (FAILED(hr)) return failed(hr, "CoCreateInstance");
    hr = init->Initialize(stream.p, STGM_READ);
    if (FAILED(hr)) return failed(hr, "Initialize");
    Ref<IThumbnailProvider> provider;
    hr = init->QueryInterface(__uuidof(IThumbnailProvider), reinterpret_cast<void**>(provider.put()));
    if (FAILED(hr)) return failed(hr, "QueryInterface");
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    hr = provider->GetThumbnail(side, &bitmap, &alpha);
    if (FAILED(hr)) return bitmap ? "wrong bitmap with a failure" : failed(hr, "GetThumbnail");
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
    if (FAILED(hr)) return failed(hr, "SHCreateStreamOnFileEx");
    Ref<IWICBitmapDecoder> ours;
    hr = CoCreateInstance(cdrwic::kDecoderClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapDecoder,
                          reinterpret_cast<void**>(ours.put()));
    if (FAILED(hr)) return failed(hr, "CoCreateInstance");
    LARGE_INTEGER at = {};
    at.QuadPart = 5;
    stream->Seek(at, STREAM_SEEK_SET, nullptr);
    DWORD capability = 0xffffffff;
    hr = ours->QueryCapability(stream.p, &capability);
    if (FAILED(hr)) return failed(hr, "QueryCapability");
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

// The process's private (committed) bytes and their peak so far: wine
// keeps PagefileUsage, not PrivateUsage, which Windows gives alike.
void memoryNow(SIZE_T* now, SIZE_T* peak) {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    *now = counters.PagefileUsage;
    *peak = counters.PeakPagefileUsage;
}

std::string bytesOver(SIZE_T value, SIZE_T base) {
    return std::to_string(value > base ? value - base : 0);
}

// The first frame of the file through whichever decoder WIC picks; the
// failure, or nothing.
std::string firstFrame(IWICImagingFactory* factory, const std::wstring& in, Ref<IWICBitmapDecoder>* decoder,
                       Ref<IWICBitmapFrameDecode>* frame) {
    HRESULT hr = factory->CreateDecoderFromFilename(in.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                    decoder->put());
    if (FAILED(hr)) return failed(hr, "CreateDecoderFromFilename");
    hr = decoder->p->GetFrame(0, frame->put());
    return FAILED(hr) ? failed(hr, "GetFrame") : std::string();
}

// What one open decoder holds once a program asked it for one pixel: the
// decoder keeps its rows in their smallest form, and a drawing whose rows
// stop early keeps none.
std::string memory(IWICImagingFactory* factory, const std::wstring& in) {
    SIZE_T before = 0;
    SIZE_T peak = 0;
    memoryNow(&before, &peak);
    Ref<IWICBitmapDecoder> decoder;
    Ref<IWICBitmapFrameDecode> frame;
    const std::string why = firstFrame(factory, in, &decoder, &frame);
    if (!why.empty()) return why;
    BYTE pixel[4];
    WICRect one = {0, 0, 1, 1};
    const HRESULT hr = frame->CopyPixels(&one, 4, 4, pixel);
    SIZE_T after = 0;
    memoryNow(&after, &peak);
    return "memory hr " + hex(hr) + " held " + bytesOver(after, before) + " peak " + bytesOver(peak, before);
}

// The time and peak memory of a whole decode, from opening the file to the
// last pixel, in the frame's own form or converted by WIC to 32bppBGRA:
// what a program that shows a picture pays, for any decoder WIC picks.
std::string bench(IWICImagingFactory* factory, const std::wstring& in, const std::string& form) {
    SIZE_T before = 0;
    SIZE_T peak = 0;
    memoryNow(&before, &peak);
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    Ref<IWICBitmapDecoder> decoder;
    Ref<IWICBitmapFrameDecode> frame;
    const std::string why = firstFrame(factory, in, &decoder, &frame);
    if (!why.empty()) return why;
    HRESULT hr = S_OK;
    Ref<IWICBitmapSource> source;
    if (form == "bgra") {
        hr = WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.p, source.put());
        if (FAILED(hr)) return failed(hr, "WICConvertBitmapSource");
    } else {
        frame->QueryInterface(IID_IWICBitmapSource, source.putVoid());
    }
    UINT width = 0;
    UINT height = 0;
    source->GetSize(&width, &height);
    WICPixelFormatGUID format;
    source->GetPixelFormat(&format);
    const size_t bytes = format == GUID_WICPixelFormat8bppIndexed ? 1 : format == GUID_WICPixelFormat24bppBGR ? 3 : 4;
    std::vector<BYTE> pixels;
    hr = copyAll(source.p, nullptr, format, width, height, bytes, &pixels);
    if (FAILED(hr)) return failed(hr, "CopyPixels");
    QueryPerformanceCounter(&end);
    SIZE_T after = 0;
    memoryNow(&after, &peak);
    char text[96];
    std::snprintf(text, sizeof text, "bench ms %.1f peak %s", 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                  static_cast<double>(frequency.QuadPart), bytesOver(peak, before).c_str());
    return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    IWICImagingFactory* factory = nullptr;
    return probe::runJobs("wic_probe", argc, argv, [&](const std::vector<std::string>& job, std::string* result) {
        if (!factory && FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)))) {
            *result = "hr no WIC imaging factory";
            return true;
        }
        const std::string& mode = job[0];
        const std::wstring in = probe::widen(job[1]);
        const std::wstring out = job.size() > 2 ? probe::widen(job[2]) : std::wstring();
        if (mode == "file" && job.size() == 3)
            *result = decodeFile(factory, in, out);
        else if (mode == "stream" && job.size() == 3)
            *result = decodeStream(factory, in, out);
        else if (mode == "thumb" && job.size() == 4)
            *result = thumbnail(in, out, static_cast<UINT>(std::stoul(job[3])));
        else if (mode == "sniff" && job.size() == 2)
            *result = sniff(factory, in);
        else if (mode == "memory" && job.size() == 2)
            *result = memory(factory, in);
        else if (mode == "bench" && job.size() == 3)
            *result = bench(factory, in, job[2]);
        else
            return false;
        return true;
    });
}

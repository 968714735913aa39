// Calls the codec's handlers by CLSID the way the shell and programs do,
// for the Windows applications' leg under wine (wine's Explorer calls no
// shell handler). Jobs, one a line, fields separated by tabs:
//
//   props    IN   the property handler on the file's stream: "props none"
//                 (no values, no failure), or "props W H BITS XDPI YDPI
//                 DIMENSIONS" (System.Image.HorizontalSize, VerticalSize,
//                 BitDepth, HorizontalResolution, VerticalResolution,
//                 Dimensions), after checking that it is read-only
//   streams  IN   the decoder over a stream of the probe's own that returns
//                 1, 7 or 4096 bytes a Read, seeks or refuses Seek, and
//                 fails at chosen bytes: "streams ok N" once every case gave
//                 what the same bytes give from memory (a failure at a byte
//                 the picture needs: WINCODEC_ERR_STREAMREAD), and the
//                 thumbnail provider and property handler failed alike
//
// Results as probe_common.h says: "hr 0xXXXXXXXX STEP" for a call that
// failed, "wrong WHAT" for a result a handler must not give.
#include <windows.h>
#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cdrpicture.h"
#include "probe_common.h"
#include "registry_table.h"
#include "sdk_gaps.h"

namespace {

using probe::failed;
using probe::hex;
using probe::Ref;

template <typename Interface>
HRESULT create(const CLSID& clsid, Interface** out) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Interface), reinterpret_cast<void**>(out));
}

std::string props(const std::wstring& in) {
    Ref<IStream> stream;
    HRESULT hr = SHCreateStreamOnFileEx(in.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, 0, FALSE, nullptr, stream.put());
    if (FAILED(hr)) return failed(hr, "SHCreateStreamOnFileEx");
    Ref<IInitializeWithStream> init;
    hr = create(cdrwic::kPropertyHandlerClsid, init.put());
    if (FAILED(hr)) return failed(hr, "CoCreateInstance");
    hr = init->Initialize(stream.p, STGM_READ);
    if (FAILED(hr)) return failed(hr, "Initialize");
    if (init->Initialize(stream.p, STGM_READ) != HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED))
        return "wrong: initialized twice";
    Ref<IPropertyStore> store;
    hr = init->QueryInterface(IID_IPropertyStore, store.putVoid());
    if (FAILED(hr)) return failed(hr, "QueryInterface(IPropertyStore)");
    Ref<IPropertyStoreCapabilities> capabilities;
    hr = init->QueryInterface(__uuidof(IPropertyStoreCapabilities), capabilities.putVoid());
    if (FAILED(hr)) return failed(hr, "QueryInterface(IPropertyStoreCapabilities)");

    DWORD count = 99;
    hr = store->GetCount(&count);
    if (FAILED(hr)) return failed(hr, "GetCount");
    PROPVARIANT value;
    PropVariantInit(&value);
    if (store->SetValue(cdrwic::kImageHorizontalSize, value) != STG_E_ACCESSDENIED || store->Commit() != STG_E_ACCESSDENIED)
        return "wrong: the store takes values";
    if (capabilities->IsPropertyWritable(cdrwic::kImageDimensions) != S_FALSE) return "wrong: a writable property";
    if (count == 0) {
        hr = store->GetValue(cdrwic::kImageDimensions, &value);
        if (FAILED(hr) || value.vt != VT_EMPTY) return "wrong: a value with no count";
        return "props none";
    }
    if (count != 6) return "wrong count " + std::to_string(count);
    ULONG width = 0, height = 0, bits = 0;
    double dpiX = 0, dpiY = 0;
    std::string dimensions;
    bool seen[6] = {};
    for (DWORD i = 0; i < count; ++i) {
        PROPERTYKEY key;
        hr = store->GetAt(i, &key);
        if (FAILED(hr)) return failed(hr, "GetAt");
        if (key.fmtid != cdrwic::kImageProperties) return "wrong key";
        PropVariantInit(&value);
        hr = store->GetValue(key, &value);
        if (FAILED(hr)) return failed(hr, "GetValue");
        const VARTYPE due = key.pid == 13 ? VT_LPWSTR : key.pid == 5 || key.pid == 6 ? VT_R8 : VT_UI4;
        if (value.vt != due) {
            PropVariantClear(&value);
            return "wrong type of property " + std::to_string(key.pid);
        }
        switch (key.pid) {
            case 3: width = value.ulVal; seen[0] = true; break;
            case 4: height = value.ulVal; seen[1] = true; break;
            case 5: dpiX = value.dblVal; seen[2] = true; break;
            case 6: dpiY = value.dblVal; seen[3] = true; break;
            case 7: bits = value.ulVal; seen[4] = true; break;
            case 13: dimensions = probe::narrow(value.pwszVal); seen[5] = true; break;
            default: PropVariantClear(&value); return "wrong property " + std::to_string(key.pid);
        }
        PropVariantClear(&value);
        if (capabilities->IsPropertyWritable(key) != S_FALSE) return "wrong: a writable property";
    }
    if (std::count(seen, seen + 6, true) != 6) return "wrong: a property twice";
    PROPERTYKEY other = {cdrwic::kImageProperties, 99};
    PropVariantInit(&value);
    if (FAILED(store->GetValue(other, &value)) || value.vt != VT_EMPTY) return "wrong: a value for another key";
    char text[128];
    std::snprintf(text, sizeof text, "props %lu %lu %lu %g %g %s", width, height, bits, dpiX, dpiY, dimensions.c_str());
    return text;
}

// A stream over bytes in memory that gives at most `chunk` bytes a Read,
// may refuse Seek, fails every Read that reaches byte `failAt`, and notes
// which bytes it gave.
class TestStream final : public IStream {
public:
    TestStream(const std::vector<BYTE>& bytes, ULONG chunk, bool seeks, int64_t failAt)
        : bytes_(bytes), chunk_(chunk), seeks_(seeks), failAt_(failAt), given_(bytes.size(), false) {}

    const std::vector<bool>& given() const { return given_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IStream || iid == IID_ISequentialStream) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // on the probe's stack

    HRESULT STDMETHODCALLTYPE Read(void* into, ULONG count, ULONG* got) override {
        if (got) *got = 0;
        const size_t left = at_ < bytes_.size() ? bytes_.size() - at_ : 0;
        const size_t n = (std::min)({static_cast<size_t>(count), static_cast<size_t>(chunk_), left});
        if (failAt_ >= 0 && static_cast<size_t>(failAt_) >= at_ && static_cast<size_t>(failAt_) < at_ + n)
            return STG_E_READFAULT;
        std::memcpy(into, bytes_.data() + at_, n);
        std::fill(given_.begin() + static_cast<ptrdiff_t>(at_), given_.begin() + static_cast<ptrdiff_t>(at_ + n), true);
        at_ += n;
        if (got) *got = static_cast<ULONG>(n);
        return n < count ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* to) override {
        if (!seeks_) return STG_E_INVALIDFUNCTION;
        const int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(at_)
                                                                                         : static_cast<int64_t>(bytes_.size());
        if (origin > STREAM_SEEK_END || base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
        at_ = static_cast<size_t>(base + move.QuadPart);
        if (to) to->QuadPart = at_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    const std::vector<BYTE>& bytes_;
    ULONG chunk_;
    bool seeks_;
    int64_t failAt_;
    std::vector<bool> given_;
    size_t at_ = 0;
    ULONG references_ = 1;
};

// What the decoder made of a stream: the first failure, or the whole
// picture in its own form.
struct Outcome {
    HRESULT hr = S_OK;
    std::vector<BYTE> pixels;
    bool operator==(const Outcome& other) const { return hr == other.hr && pixels == other.pixels; }
};

Outcome decode(IStream* stream) {
    Outcome o;
    Ref<IWICBitmapDecoder> decoder;
    o.hr = create(cdrwic::kDecoderClsid, decoder.put());
    if (FAILED(o.hr)) return o;
    o.hr = decoder->Initialize(stream, WICDecodeMetadataCacheOnDemand);
    if (FAILED(o.hr)) return o;
    Ref<IWICBitmapFrameDecode> frame;
    o.hr = decoder->GetFrame(0, frame.put());
    if (FAILED(o.hr)) return o;
    UINT width = 0, height = 0;
    frame->GetSize(&width, &height);
    WICPixelFormatGUID format;
    frame->GetPixelFormat(&format);
    const size_t stride = width * (format == GUID_WICPixelFormat8bppIndexed ? 1 : 3);
    if (static_cast<uint64_t>(stride) * height > (1u << 28)) {
        // Over the pixel limit: the first row says so.
        o.pixels.resize(stride);
        WICRect row = {0, 0, static_cast<INT>(width), 1};
        o.hr = frame->CopyPixels(&row, static_cast<UINT>(stride), static_cast<UINT>(stride), o.pixels.data());
        o.pixels.clear();
        return o;
    }
    o.pixels.resize(stride * height);
    o.hr = frame->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(o.pixels.size()), o.pixels.data());
    if (FAILED(o.hr)) o.pixels.clear();
    return o;
}

HRESULT thumbnailOf(IStream* stream) {
    Ref<IInitializeWithStream> init;
    HRESULT hr = create(cdrwic::kThumbnailProviderClsid, init.put());
    if (SUCCEEDED(hr)) hr = init->Initialize(stream, STGM_READ);
    Ref<IThumbnailProvider> provider;
    if (SUCCEEDED(hr)) hr = init->QueryInterface(__uuidof(IThumbnailProvider), provider.putVoid());
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha;
    if (SUCCEEDED(hr)) hr = provider->GetThumbnail(64, &bitmap, &alpha);
    if (bitmap) DeleteObject(bitmap);
    return hr;
}

HRESULT propertiesOf(IStream* stream) {
    Ref<IInitializeWithStream> init;
    HRESULT hr = create(cdrwic::kPropertyHandlerClsid, init.put());
    return SUCCEEDED(hr) ? init->Initialize(stream, STGM_READ) : hr;
}

std::string streams(const std::wstring& in) {
    std::vector<BYTE> bytes;
    if (!probe::readAll(in, &bytes)) return "wrong: cannot read " + probe::narrow(in);
    int cases = 0;
    // What the same bytes give from a stream that seeks and reads whole, and
    // which bytes the decoder reads, for each way of seeking.
    TestStream plain(bytes, 0x7fffffff, true, -1);
    const Outcome expected = decode(&plain);
    std::vector<bool> read[2];
    for (const bool seeks : {true, false}) {
        for (const ULONG chunk : {1u, 7u, 4096u}) {
            TestStream stream(bytes, chunk, seeks, -1);
            if (!(decode(&stream) == expected))
                return "wrong: " + std::to_string(chunk) + " bytes a read" + (seeks ? "" : ", no seek") +
                       " gave another outcome than the bytes in memory (" + hex(expected.hr) + ")";
            ++cases;
            if (chunk == 4096) read[seeks ? 0 : 1] = stream.given();
        }
    }
    // Where a failure must give WINCODEC_ERR_STREAMREAD: the first byte,
    // a byte of the preview's header, the first byte of its rows and, for
    // rows stored whole, the last byte they need (as the picture library
    // counts them). Anywhere else a failure gives that or, where the library
    // needed none of the bytes it could not read, the outcome without it;
    // never another error or other pixels.
    std::vector<int64_t> mustFail = {0};
    int64_t headerByte = -1;
    int64_t rowsStart = -1;
    cdrp_drawing* drawing = cdrp_open_memory(bytes.data(), bytes.size(), nullptr, nullptr);
    if (drawing) {
        const cdrp_description* d = cdrp_describe(drawing);
        headerByte = d->header_offset + 6;
        mustFail.push_back(headerByte);
        if (cdrp_deliverable(drawing, nullptr) == CDRP_OK) {
            rowsStart = d->pixel_data_offset;
            mustFail.push_back(rowsStart);
            int exact = 0;
            const int64_t needed = cdrp_bytes_for_rows(drawing, &exact);
            if (exact && needed > 0) mustFail.push_back(needed - 1);
        }
        cdrp_close(drawing);
    }
    std::vector<int64_t> mayFail = {4, 11, 30, static_cast<int64_t>(bytes.size()) / 2,
                                    static_cast<int64_t>(bytes.size()) - 1};
    for (int seeks = 0; seeks < 2; ++seeks)
        for (size_t b = read[seeks].size(); b-- > 0;)
            if (read[seeks][b]) {
                mayFail.push_back(static_cast<int64_t>(b));
                break;
            }
    for (const bool must : {true, false}) {
        for (const int64_t fail : must ? mustFail : mayFail) {
            if (fail < 0 || static_cast<size_t>(fail) >= bytes.size()) continue;
            for (int seeks = 0; seeks < 2; ++seeks) {
                TestStream stream(bytes, 7, seeks == 0, fail);
                const Outcome got = decode(&stream);
                const bool streamRead = got.hr == WINCODEC_ERR_STREAMREAD && got.pixels.empty();
                if (must ? !streamRead : !streamRead && !(got == expected))
                    return "wrong: a read failing at byte " + std::to_string(fail) + (seeks ? " (no seek)" : "") +
                           " gave " + hex(got.hr) + (must ? ", not WINCODEC_ERR_STREAMREAD" : ", neither the outcome without it nor WINCODEC_ERR_STREAMREAD");
                ++cases;
            }
        }
    }
    // The thumbnail provider at the first byte of the rows, the property
    // handler inside the preview's header.
    const struct {
        const char* name;
        HRESULT (*run)(IStream*);
        int64_t fail;
    } handlers[] = {{"the thumbnail provider", thumbnailOf, rowsStart}, {"the property handler", propertiesOf, headerByte}};
    for (const auto& handler : handlers) {
        if (handler.fail < 0 || static_cast<size_t>(handler.fail) >= bytes.size()) continue;
        for (const bool seeks : {true, false}) {
            TestStream stream(bytes, 7, seeks, handler.fail);
            const HRESULT hr = handler.run(&stream);
            if (hr != WINCODEC_ERR_STREAMREAD)
                return std::string("wrong: ") + handler.name + " gave " + hex(hr) + " for a read failing at byte " +
                       std::to_string(handler.fail) + (seeks ? "" : " (no seek)");
            ++cases;
        }
    }
    return "streams ok " + std::to_string(cases);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    return probe::runJobs("handler_probe", argc, argv, [](const std::vector<std::string>& job, std::string* result) {
        if (job.size() != 2) return false;
        const std::wstring in = probe::widen(job[1]);
        if (job[0] == "props")
            *result = props(in);
        else if (job[0] == "streams")
            *result = streams(in);
        else
            return false;
        return true;
    });
}

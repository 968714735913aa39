// The Explorer thumbnail provider: the preview scaled down by the picture
// library's area averaging to fit the asked size on its longer side (never
// enlarged), in a 32-bit top-down DIB section, as `cdrpreview --size` makes
// it. A drawing that cannot be shown, or whose rows stop early, gives a
// failure and no bitmap.
#include <windows.h>
#include <propsys.h>
#include <thumbcache.h>
#include <wincodec.h>

#include <new>

#include "server.h"
#include "stream_source.h"

namespace cdrwic {
namespace {

// The host gives a stream once through Initialize, then asks for bitmaps through GetThumbnail,
// which opens a new StreamDrawing on the kept stream at each call and has scaledBitmap check, size
// and fill the DIB. The stream is the only state this class itself keeps between calls; the
// drawing closes when GetThumbnail returns.
class ThumbnailProvider final : public IThumbnailProvider, public IInitializeWithStream,
                                public Counted<ThumbnailProvider> {
public:
    ~ThumbnailProvider() override {
        if (stream_) stream_->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // IUnknown is offered from this base alone, so a query through either interface gives the
        // same IUnknown pointer, as COM identity requires.
        const HRESULT hr =
            offer(static_cast<IThumbnailProvider*>(this), iid, {IID_IUnknown, __uuidof(IThumbnailProvider)}, out);
        if (hr != E_NOINTERFACE) return hr;
        return offer(static_cast<IInitializeWithStream*>(this), iid, {__uuidof(IInitializeWithStream)}, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, DWORD) override {
        if (!stream) return E_INVALIDARG;
        // A second stream is refused, not swapped in, so the one AddRef below stays matched by the
        // one Release in the destructor.
        if (stream_) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
        stream_ = stream;
        stream_->AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetThumbnail(UINT side, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override {
        if (!bitmap || !alpha) return E_POINTER;
        *bitmap = nullptr;
        if (!stream_) return E_UNEXPECTED;
        // The upper bound is the largest int32_t; 0x80000000 would turn negative in the cast
        // below.
        if (side == 0 || side > 0x7fffffff) return E_INVALIDARG;
        cdrp_error error;
        StreamDrawing drawing;
        if (!drawing.open(stream_, &error)) return hresultForStatus(error.status);
        const HRESULT hr = scaledBitmap(drawing.get(), static_cast<int32_t>(side), bitmap);
        // WTSAT_RGB tells the shell to ignore the fourth byte of each pixel.
        if (SUCCEEDED(hr)) *alpha = WTSAT_RGB;
        return hr;
    }

private:
    static HRESULT scaledBitmap(cdrp_drawing* drawing, int32_t side, HBITMAP* bitmap) {
        cdrp_error error;
        // Asked before the DIB is made, so a refusal here has no bitmap to delete.
        const int deliverable = cdrp_deliverable(drawing, &error);
        if (deliverable != CDRP_OK) return hresultForStatus(deliverable);
        const cdrp_description* description = cdrp_describe(drawing);
        int32_t width = 0;
        int32_t height = 0;
        cdrp_fit_within(description->width, description->height, side, &width, &height);

        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!made || !bits) {
            if (made) DeleteObject(made);
            return E_OUTOFMEMORY;
        }
        // DIB rows are padded to four bytes, which 32-bit pixels always fill exactly: a width of
        // 85 gives 340 bytes and no padding.
        const size_t stride = static_cast<size_t>(width) * 4;
        const int status = cdrp_read_scaled(drawing, CDRP_FORM_BGRA8, width, height, bits, stride, &error);
        if (status != CDRP_OK) {
            // The handle is still owned here, and the caller's stays null until every row has been
            // read.
            DeleteObject(made);
            return hresultForStatus(status);
        }
        *bitmap = made;
        return S_OK;
    }

    IStream* stream_ = nullptr;
};

}  // namespace

HRESULT makeThumbnailProvider(REFIID iid, void** out) { return make<ThumbnailProvider>(iid, out); }

}  // namespace cdrwic

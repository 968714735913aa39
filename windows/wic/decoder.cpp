// The WIC bitmap decoder: one frame, the drawing's preview, at 96 dpi, in
// its own form: 8bppIndexed with its palette for palette pictures (as the
// system's BMP decoder gives them), 24bppBGR for the others; through
// IWICBitmapSourceTransform also 24bppBGR and 32bppBGRA for any picture.
// The rows are read once, at the first CopyPixels, into the picture store
// (picture_store.h: the library's smallest form, band by band as they
// arrive), so that any rectangle after it is a copy of what it covers; a
// picture whose rows stop early, or one over the pixel limit, fails there
// with a WIC error instead of giving blank rows, and keeps nothing.
#include <wincodec.h>

#include <new>

#include "picture_store.h"
#include "registry_table.h"
#include "sdk_gaps.h"
#include "server.h"
#include "stream_source.h"

namespace cdrwic {
namespace {

// The form WIC's pixel format GUID stands for, if the picture takes it.
bool formFor(const PictureStore& store, const WICPixelFormatGUID& format, CopyForm* form) {
    if (format == GUID_WICPixelFormat8bppIndexed)
        *form = CopyForm::Indexed8;
    else if (format == GUID_WICPixelFormat24bppBGR)
        *form = CopyForm::Bgr24;
    else if (format == GUID_WICPixelFormat32bppBGRA || format == GUID_WICPixelFormat32bppBGR)
        *form = CopyForm::Bgra32;
    else
        return false;
    return store.takes(*form);
}

// What the decoder and its frame have none of: metadata, colour contexts,
// a stored thumbnail.
HRESULT noMetadata(IWICMetadataQueryReader** reader) {
    if (reader) *reader = nullptr;
    return WINCODEC_ERR_UNSUPPORTEDOPERATION;
}
HRESULT noColorContexts(UINT* count) {
    // Having none is a success with a count of 0, unlike metadata and thumbnails, which answer
    // with an error.
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
}
HRESULT noThumbnail(IWICBitmapSource** source) {
    if (source) *source = nullptr;
    return WINCODEC_ERR_CODECNOTHUMBNAIL;
}

class Decoder final : public IWICBitmapDecoder, public Counted<Decoder> {
public:
    Decoder() { InitializeSRWLock(&lock_); }
    ~Decoder() override {
        drawing_.close();
        if (stream_) stream_->Release();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // The cast chooses the interface base, since the class has a second base and callers need
        // the address of the interface.
        return offer(static_cast<IWICBitmapDecoder*>(this), iid, {IID_IUnknown, IID_IWICBitmapDecoder}, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    // Touches no member, so it needs neither the lock nor an earlier Initialize. A stream that
    // does not look like a drawing gives capability 0 with S_OK, not an error.
    HRESULT STDMETHODCALLTYPE QueryCapability(IStream* stream, DWORD* capability) override {
        if (!stream || !capability) return E_INVALIDARG;
        *capability = streamLooksLikeDrawing(stream) ? WICBitmapDecoderCapabilityCanDecodeAllImages : 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, WICDecodeOptions) override {
        if (!stream) return E_INVALIDARG;
        Lock held(&lock_);
        if (initialized()) return WINCODEC_ERR_WRONGSTATE;
        cdrp_error error;
        if (!drawing_.open(stream, &error)) return hresultForStatus(error.status);
        // A preview with no pixels or stored top row first has no frame to
        // give; one over the pixel limit still has its size.
        const int deliverable = cdrp_deliverable(drawing_.get(), &error);
        if (deliverable != CDRP_OK && deliverable != CDRP_TOO_LARGE) {
            drawing_.close();
            return hresultForStatus(deliverable);
        }
        stream_ = stream;
        stream_->AddRef();
        store_.describe(drawing_.get());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* format) override {
        if (!format) return E_INVALIDARG;
        *format = kContainerFormat;
        return S_OK;
    }

    // Asks WIC for the codec's entry by CLSID, so the answer comes from the registration and not
    // from this object. It works before Initialize, and the caller's pointer stays null if a step
    // before the last one fails.
    HRESULT STDMETHODCALLTYPE GetDecoderInfo(IWICBitmapDecoderInfo** info) override {
        if (!info) return E_INVALIDARG;
        *info = nullptr;
        IWICImagingFactory* factory = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
        if (FAILED(hr)) return hr;
        IWICComponentInfo* component = nullptr;
        hr = factory->CreateComponentInfo(kDecoderClsid, &component);
        factory->Release();
        if (FAILED(hr)) return hr;
        hr = component->QueryInterface(IID_IWICBitmapDecoderInfo, reinterpret_cast<void**>(info));
        component->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override {
        return noMetadata(reader);
    }
    HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource** source) override {
        if (source) *source = nullptr;
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext**, UINT* count) override {
        return noColorContexts(count);
    }
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** source) override { return noThumbnail(source); }
    HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* count) override {
        if (!count) return E_INVALIDARG;
        Lock held(&lock_);
        if (!initialized()) return WINCODEC_ERR_NOTINITIALIZED;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFrame(UINT index, IWICBitmapFrameDecode** frame) override;

    const PictureStore& store() const { return store_; }

    // Copies rect (already checked against the picture) in form at buffer.
    HRESULT copyPixels(const Rect& rect, CopyForm form, UINT stride, BYTE* buffer) {
        Lock held(&lock_);
        const HRESULT hr = loadOnce();
        if (FAILED(hr)) return hr;
        store_.copy(rect, form, buffer, stride);
        return S_OK;
    }

private:
    // Every row, once; its failure is kept and given to every later call.
    // The drawing and its stream are let go either way.
    HRESULT loadOnce() {
        if (loadTried_) return loadResult_;
        loadTried_ = true;
        cdrp_error error;
        const int status = store_.load(drawing_.get(), &error);
        loadResult_ = status == CDRP_OK ? S_OK : hresultForStatus(status);
        drawing_.close();
        stream_->Release();
        stream_ = nullptr;
        return loadResult_;
    }

    bool initialized() const { return drawing_.get() || loadTried_; }
    friend class Frame;

    SRWLOCK lock_;
    IStream* stream_ = nullptr;
    StreamDrawing drawing_;
    PictureStore store_;
    bool loadTried_ = false;
    HRESULT loadResult_ = S_OK;
};

// Checks a copy's rectangle and buffer; the rectangle to copy, or an empty
// one when there is nothing to do.
HRESULT checkCopy(const PictureStore& store, const WICRect* asked, CopyForm form, UINT stride, UINT size,
                  const BYTE* buffer, Rect* rect) {
    *rect = asked ? Rect{asked->X, asked->Y, asked->Width, asked->Height} : Rect{0, 0, store.width(), store.height()};
    if (rect->width == 0 || rect->height == 0) {
        if (rect->x < 0 || rect->y < 0 || rect->width < 0 || rect->height < 0 || rect->x > store.width() ||
            rect->y > store.height())
            return E_INVALIDARG;
        return S_FALSE;
    }
    if (!store.holds(*rect)) return E_INVALIDARG;
    if (!buffer) return E_INVALIDARG;
    const uint64_t rowBytes = static_cast<uint64_t>(rect->width) * PictureStore::bytesPerPixel(form);
    if (stride < rowBytes) return E_INVALIDARG;
    if (static_cast<uint64_t>(stride) * static_cast<uint64_t>(rect->height - 1) + rowBytes > size)
        return WINCODEC_ERR_INSUFFICIENTBUFFER;
    return S_OK;
}

class Frame final : public IWICBitmapFrameDecode, public IWICBitmapSourceTransform, public Counted<Frame> {
public:
    explicit Frame(Decoder* decoder) : decoder_(decoder) { decoder_->AddRef(); }
    ~Frame() override { decoder_->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        const HRESULT hr = offer(static_cast<IWICBitmapFrameDecode*>(this), iid,
                                 {IID_IUnknown, IID_IWICBitmapSource, IID_IWICBitmapFrameDecode}, out);
        if (hr != E_NOINTERFACE) return hr;
        return offer(static_cast<IWICBitmapSourceTransform*>(this), iid, {__uuidof(IWICBitmapSourceTransform)}, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override {
        if (!width || !height) return E_INVALIDARG;
        *width = static_cast<UINT>(store().width());
        *height = static_cast<UINT>(store().height());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override {
        if (!format) return E_INVALIDARG;
        *format = store().indexed() ? GUID_WICPixelFormat8bppIndexed : GUID_WICPixelFormat24bppBGR;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetResolution(double* x, double* y) override {
        if (!x || !y) return E_INVALIDARG;
        *x = 96.0;
        *y = 96.0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette* palette) override {
        if (!palette) return E_INVALIDARG;
        if (!store().indexed()) return WINCODEC_ERR_PALETTEUNAVAILABLE;
        WICColor colours[256];
        for (int i = 0; i < store().paletteSize(); ++i) colours[i] = store().palette()[i];
        return palette->InitializeCustom(colours, static_cast<UINT>(store().paletteSize()));
    }

    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* asked, UINT stride, UINT size, BYTE* buffer) override {
        return copy(asked, store().indexed() ? CopyForm::Indexed8 : CopyForm::Bgr24, stride, size, buffer);
    }

    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override {
        return noMetadata(reader);
    }
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext**, UINT* count) override {
        return noColorContexts(count);
    }
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** source) override { return noThumbnail(source); }

    // IWICBitmapSourceTransform: the picture's own size and orientation, in
    // its own form, 24bppBGR or 32bppBGRA (32bppBGR as well, alpha 255).
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* asked, UINT width, UINT height,
                                         WICPixelFormatGUID* format, WICBitmapTransformOptions transform,
                                         UINT stride, UINT size, BYTE* buffer) override {
        CopyForm form = store().indexed() ? CopyForm::Indexed8 : CopyForm::Bgr24;
        if (format && !formFor(store(), *format, &form)) return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
        if (transform != WICBitmapTransformRotate0) return E_INVALIDARG;
        // width x height is the size of the whole picture the rectangle is
        // in: the only one offered is the picture's own.
        if (width != static_cast<UINT>(store().width()) || height != static_cast<UINT>(store().height()))
            return E_INVALIDARG;
        return copy(asked, form, stride, size, buffer);
    }
    // No scaling: the picture's own size is the closest.
    HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) override { return GetSize(width, height); }
    HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) override {
        if (!format) return E_INVALIDARG;
        CopyForm form;
        if (!formFor(store(), *format, &form)) *format = store().indexed() ? GUID_WICPixelFormat8bppIndexed
                                                                            : GUID_WICPixelFormat24bppBGR;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) override {
        if (!supported) return E_INVALIDARG;
        *supported = transform == WICBitmapTransformRotate0;
        return S_OK;
    }

private:
    const PictureStore& store() const { return decoder_->store(); }
    HRESULT copy(const WICRect* asked, CopyForm form, UINT stride, UINT size, BYTE* buffer) {
        Rect rect;
        const HRESULT hr = checkCopy(store(), asked, form, stride, size, buffer, &rect);
        if (hr != S_OK) return hr == S_FALSE ? S_OK : hr;
        return decoder_->copyPixels(rect, form, stride, buffer);
    }

    Decoder* decoder_;
};

// Defined after Frame because it needs the complete class to create one. The result is cleared
// first, so the caller holds null after any error below.
HRESULT STDMETHODCALLTYPE Decoder::GetFrame(UINT index, IWICBitmapFrameDecode** frame) {
    if (!frame) return E_INVALIDARG;
    *frame = nullptr;
    {
        // The lock covers just the state test; making the frame reads nothing that it guards.
        Lock held(&lock_);
        if (!initialized()) return WINCODEC_ERR_NOTINITIALIZED;
    }
    if (index != 0) return WINCODEC_ERR_FRAMEMISSING;
    Frame* made = new (std::nothrow) Frame(this);
    if (!made) return E_OUTOFMEMORY;
    *frame = made;
    return S_OK;
}

}  // namespace

// The one way into this code from outside, as both classes are in the unnamed namespace.
HRESULT makeDecoder(REFIID iid, void** out) { return make<Decoder>(iid, out); }

}  // namespace cdrwic

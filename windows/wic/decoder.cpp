// The WIC bitmap decoder: one frame, the drawing's preview, in 24bppBGR at
// 96 dpi. The picture is read whole at the first CopyPixels and kept, so
// that any rectangle after it is a copy; a picture whose rows stop early,
// or one over the pixel limit, fails there with a WIC error instead of
// giving blank rows.
#include <wincodec.h>

#include <cstring>
#include <memory>
#include <new>

#include "guids.h"
#include "server.h"
#include "stream_source.h"

namespace cdrwic {
namespace {

// Splits the work between a Decoder, which owns the stream, the opened drawing and later the
// pixels, and a thin Frame, which checks a caller's request and passes it on. Initialize comes
// first and does no more than open the drawing and take its size; GetFrame then hands out frames,
// and the first copy that passes the checks sets off the decoding in decodeOnce. One lock in the
// Decoder guards this state, so frames can be used from several threads. Once decoding has
// succeeded, the drawing and stream are given up and the pixels alone serve every copy.
constexpr size_t kBytesPerPixel = 3;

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

// Goes from uninitialised to open (drawing_ and stream_ set) to decoded (both null, pixels_ set).
// After a failed decode it stays open, but every copy returns the stored error.
class Decoder final : public IWICBitmapDecoder, public Counted<Decoder> {
public:
    Decoder() { InitializeSRWLock(&lock_); }
    // Both pointers are null after a successful decode. Otherwise the drawing is closed before the
    // stream it was opened on is released.
    ~Decoder() override {
        if (drawing_) cdrp_close(drawing_);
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
        // A second call is refused, also after the drawing has been closed by decoding. A failed
        // call sets no member, so another stream can be tried after it.
        if (initialized()) return WINCODEC_ERR_WRONGSTATE;
        cdrp_error error;
        cdrp_drawing* drawing = openStream(stream, &error);
        if (!drawing) return hresultForStatus(error.status);
        // A preview with no pixels or stored top row first has no frame to
        // give; one over the pixel limit still has its size.
        const int deliverable = cdrp_deliverable(drawing, &error);
        // A picture that is too large is let through here so that GetSize can report it;
        // decodeOnce asks again and refuses the pixels.
        if (deliverable != CDRP_OK && deliverable != CDRP_TOO_LARGE) {
            cdrp_close(drawing);
            return hresultForStatus(deliverable);
        }
        drawing_ = drawing;
        stream_ = stream;
        // The rows are read at the first copy, long after this call may have returned, so the
        // stream needs a reference of its own.
        stream_->AddRef();
        const cdrp_description* description = cdrp_describe(drawing_);
        width_ = static_cast<UINT>(description->width);
        height_ = static_cast<UINT>(description->height);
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

    // Read by frames without the lock. That works because Initialize sets the size before GetFrame
    // will make a frame, and nothing changes it afterwards.
    UINT width() const { return width_; }
    UINT height() const { return height_; }

    // Copies rect (already checked against the picture) at buffer.
    HRESULT copyPixels(const WICRect& rect, UINT stride, BYTE* buffer) {
        // Held through decoding and copying: a second thread that asks meanwhile waits and then
        // finds the finished pixels, instead of decoding again.
        Lock held(&lock_);
        const HRESULT hr = decodeOnce();
        if (FAILED(hr)) return hr;
        const size_t rowBytes = static_cast<size_t>(width_) * kBytesPerPixel;
        const size_t rectBytes = static_cast<size_t>(rect.Width) * kBytesPerPixel;
        for (INT row = 0; row < rect.Height; ++row) {
            // Stored rows are packed, while the caller's rows are stride apart. In a picture 10
            // wide, a rectangle at X = 2, Y = 1 starts at 30 + 6 = 36, and 3 pixels are 9 bytes.
            const BYTE* from = pixels_.get() + static_cast<size_t>(rect.Y + row) * rowBytes +
                               static_cast<size_t>(rect.X) * kBytesPerPixel;
            std::memcpy(buffer + static_cast<size_t>(row) * stride, from, rectBytes);
        }
        return S_OK;
    }

private:
    // The whole picture, once, in blue-green-red order; its failure is kept
    // and given to every later call.
    HRESULT decodeOnce() {
        if (decoded_) return decodeResult_;
        // Set before the attempt, so that a failure also counts as done and is not tried again.
        decoded_ = true;
        const size_t rowBytes = static_cast<size_t>(width_) * kBytesPerPixel;
        cdrp_error error;
        // Asked before allocating, so a picture over the limit costs no memory.
        int status = cdrp_deliverable(drawing_, &error);
        if (status == CDRP_OK) {
            // The nothrow form turns a lack of memory into an HRESULT, as an exception must not
            // leave a COM method.
            pixels_.reset(new (std::nothrow) BYTE[rowBytes * height_]);
            status = pixels_ ? cdrp_read_picture(drawing_, CDRP_FORM_RGB8, pixels_.get(), rowBytes, &error)
                             : CDRP_NO_MEMORY;
        }
        if (status != CDRP_OK) {
            // Drops rows that were read before the failure. drawing_ and stream_ stay for the
            // destructor, so the object still counts as initialised.
            pixels_.reset();
            decodeResult_ = hresultForStatus(status);
            return decodeResult_;
        }
        BYTE* end = pixels_.get() + rowBytes * height_;
        // The library delivers red first; swapping the first and third byte in place gives the BGR
        // order the frame announces and needs no second buffer.
        for (BYTE* pixel = pixels_.get(); pixel < end; pixel += kBytesPerPixel) {
            const BYTE red = pixel[0];
            pixel[0] = pixel[2];
            pixel[2] = red;
        }
        // The drawing and its stream are no longer needed once the rows are here.
        cdrp_close(drawing_);
        drawing_ = nullptr;
        stream_->Release();
        stream_ = nullptr;
        // Without this flag, initialized() would turn false along with drawing_, and GetFrame
        // would fail after the first copy.
        closedAfterDecode_ = true;
        decodeResult_ = S_OK;
        return S_OK;
    }

    bool initialized() const { return drawing_ || closedAfterDecode_; }
    friend class Frame;

    SRWLOCK lock_;
    IStream* stream_ = nullptr;
    cdrp_drawing* drawing_ = nullptr;
    bool closedAfterDecode_ = false;
    UINT width_ = 0;
    UINT height_ = 0;
    bool decoded_ = false;
    // Has a meaning only once decoded_ is true.
    HRESULT decodeResult_ = S_OK;
    std::unique_ptr<BYTE[]> pixels_;
};

// Keeps a reference to its Decoder, so a caller may release the decoder and go on using the frame.
// The Decoder holds no pointer back, which avoids a reference cycle; each successful GetFrame
// makes a new Frame.
class Frame final : public IWICBitmapFrameDecode, public Counted<Frame> {
public:
    explicit Frame(Decoder* decoder) : decoder_(decoder) { decoder_->AddRef(); }
    ~Frame() override { decoder_->Release(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return offer(static_cast<IWICBitmapFrameDecode*>(this), iid,
                     {IID_IUnknown, IID_IWICBitmapSource, IID_IWICBitmapFrameDecode}, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override {
        if (!width || !height) return E_INVALIDARG;
        *width = decoder_->width();
        *height = decoder_->height();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override {
        if (!format) return E_INVALIDARG;
        *format = GUID_WICPixelFormat24bppBGR;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetResolution(double* x, double* y) override {
        if (!x || !y) return E_INVALIDARG;
        *x = 96.0;
        *y = 96.0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }

    // Makes all checks before the Decoder is asked, so a bad request neither starts the decoding
    // nor writes to the buffer.
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* asked, UINT stride, UINT size, BYTE* buffer) override {
        const INT width = static_cast<INT>(decoder_->width());
        const INT height = static_cast<INT>(decoder_->height());
        const WICRect rect = asked ? *asked : WICRect{0, 0, width, height};
        // Comparing X with width - Width avoids the sum X + Width, which could overflow for a
        // large X and slip past the check.
        if (rect.X < 0 || rect.Y < 0 || rect.Width < 0 || rect.Height < 0 || rect.X > width - rect.Width ||
            rect.Y > height - rect.Height)
            return E_INVALIDARG;
        // An empty rectangle inside the picture succeeds without decoding, even with a null
        // buffer.
        if (rect.Width == 0 || rect.Height == 0) return S_OK;
        if (!buffer) return E_INVALIDARG;
        const uint64_t rectBytes = static_cast<uint64_t>(rect.Width) * kBytesPerPixel;
        if (stride < rectBytes) return E_INVALIDARG;
        // The last row needs just its pixels, not a full stride: 3 rows of 10 pixels at stride 32
        // need 32 * 2 + 30 = 94 bytes. The sum is made in 64 bits so that it cannot wrap round and
        // pass.
        if (static_cast<uint64_t>(stride) * static_cast<uint64_t>(rect.Height - 1) + rectBytes > size)
            return WINCODEC_ERR_INSUFFICIENTBUFFER;
        return decoder_->copyPixels(rect, stride, buffer);
    }

    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override {
        return noMetadata(reader);
    }
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext**, UINT* count) override {
        return noColorContexts(count);
    }
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** source) override { return noThumbnail(source); }

private:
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

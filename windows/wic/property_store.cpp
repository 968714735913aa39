// The property handler: what Explorer shows of a drawing in its Dimensions
// column, Details pane and tooltip, read-only, from the picture library's
// description of the preview (no row is read): System.Image.Dimensions
// ("W x H"), HorizontalSize, VerticalSize, BitDepth (bits a pixel as
// stored) and HorizontalResolution/VerticalResolution (96, the library's
// pixels an inch). A drawing without a picture to describe gives no values
// and no failure; a file that is no drawing, or a stream that cannot be
// read, fails Initialize.
#include <windows.h>
#include <propsys.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "sdk_gaps.h"
#include "server.h"
#include "stream_source.h"

namespace cdrwic {
namespace {

constexpr int kMostValues = 6;

class PropertyStore final : public IPropertyStore, public IInitializeWithStream, public IPropertyStoreCapabilities,
                            public Counted<PropertyStore> {
public:
    PropertyStore() { InitializeSRWLock(&lock_); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        HRESULT hr = offer(static_cast<IPropertyStore*>(this), iid, {IID_IUnknown, IID_IPropertyStore}, out);
        if (hr != E_NOINTERFACE) return hr;
        hr = offer(static_cast<IInitializeWithStream*>(this), iid, {__uuidof(IInitializeWithStream)}, out);
        if (hr != E_NOINTERFACE) return hr;
        return offer(static_cast<IPropertyStoreCapabilities*>(this), iid, {__uuidof(IPropertyStoreCapabilities)}, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    // The values are taken here and the stream let go: nothing is read later.
    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, DWORD mode) override {
        if (!stream) return E_INVALIDARG;
        if ((mode & (STGM_WRITE | STGM_READWRITE)) != 0) return STG_E_ACCESSDENIED;
        Lock held(&lock_);
        if (initialized_) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
        cdrp_error error;
        StreamDrawing drawing;
        if (!drawing.open(stream, &error)) {
            // A drawing that has no preview, or one the reader cannot
            // describe, simply has no picture properties.
            if (cdrp_is_not_a_drawing(error.status) || error.status == CDRP_READ_FAILED ||
                error.status == CDRP_NO_MEMORY)
                return hresultForStatus(error.status);
            initialized_ = true;
            return S_OK;
        }
        const cdrp_description* d = cdrp_describe(drawing.get());
        if (d->width > 0 && d->height > 0) {
            width_ = static_cast<ULONG>(d->width);
            height_ = static_cast<ULONG>(d->height);
            bits_ = static_cast<ULONG>(d->stored_bits);
            count_ = kMostValues;
        }
        initialized_ = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
        if (!count) return E_POINTER;
        Lock held(&lock_);
        *count = static_cast<DWORD>(count_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override {
        if (!key) return E_POINTER;
        Lock held(&lock_);
        if (index >= static_cast<DWORD>(count_)) return E_INVALIDARG;
        *key = *kKeys[index];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
        if (!value) return E_POINTER;
        PropVariantInit(value);
        Lock held(&lock_);
        if (count_ == 0) return S_OK;
        if (key == kImageDimensions) {
            wchar_t text[32];
            std::swprintf(text, 32, L"%lu x %lu", width_, height_);
            const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
            wchar_t* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
            if (!copy) return E_OUTOFMEMORY;
            std::memcpy(copy, text, bytes);
            value->vt = VT_LPWSTR;
            value->pwszVal = copy;
        } else if (key == kImageHorizontalSize || key == kImageVerticalSize || key == kImageBitDepth) {
            value->vt = VT_UI4;
            value->ulVal = key == kImageHorizontalSize ? width_ : key == kImageVerticalSize ? height_ : bits_;
        } else if (key == kImageHorizontalResolution || key == kImageVerticalResolution) {
            value->vt = VT_R8;
            value->dblVal = 96.0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE Commit() override { return STG_E_ACCESSDENIED; }

    HRESULT STDMETHODCALLTYPE IsPropertyWritable(REFPROPERTYKEY) override { return S_FALSE; }

private:
    static constexpr const PROPERTYKEY* kKeys[kMostValues] = {
        &kImageDimensions, &kImageHorizontalSize, &kImageVerticalSize,
        &kImageBitDepth, &kImageHorizontalResolution, &kImageVerticalResolution,
    };

    SRWLOCK lock_;
    bool initialized_ = false;
    int count_ = 0;
    ULONG width_ = 0;
    ULONG height_ = 0;
    ULONG bits_ = 0;
};

}  // namespace

HRESULT makePropertyStore(REFIID iid, void** out) { return make<PropertyStore>(iid, out); }

}  // namespace cdrwic

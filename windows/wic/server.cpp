// The in-process server: DllMain keeps the module's handle, a class
// factory makes each object (decoder, thumbnail provider, property handler)
// by CLSID, and the module may be unloaded once no object and no lock is
// left.
#include "server.h"

#include <new>

#include <wincodec.h>

#include "registry_table.h"

namespace {

// Null until DllMain stores the handle at process attach; DllRegisterServer asks for the DLL's own
// path with it.
HMODULE module = nullptr;
// One count for three things: objects made, references to the factories and LockServer locks. Two
// locks and one object give 3, and DllCanUnloadNow answers S_FALSE until all three are gone.
// Clients may come from several threads, so it changes only by interlocked calls.
LONG liveObjects = 0;

class Factory final : public IClassFactory {
public:
    explicit Factory(HRESULT (*make)(REFIID, void**)) : make_(make) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return cdrwic::offer(static_cast<IClassFactory*>(this), iid, {IID_IUnknown, IID_IClassFactory}, out);
    }
    // The factories are static: their references only keep the module.
    ULONG STDMETHODCALLTYPE AddRef() override {
        cdrwic::objectMade();
        // A fixed number, not a count: COM gives the result of AddRef and Release no exact
        // meaning, and Release's 1 never suggests that the static factory was destroyed.
        return 2;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        cdrwic::objectGone();
        return 1;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The new object starts with one reference, which make drops after QueryInterface. An iid
        // the object does not offer therefore destroys it at once and the module's count falls
        // back.
        return make_(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            cdrwic::objectMade();
        else
            cdrwic::objectGone();
        return S_OK;
    }

private:
    HRESULT (*make_)(REFIID, void**);
};

// Constructing a factory leaves liveObjects alone, so a freshly loaded module stands at 0.
Factory decoderFactory(cdrwic::makeDecoder);
Factory thumbnailFactory(cdrwic::makeThumbnailProvider);
Factory propertyFactory(cdrwic::makePropertyStore);

}  // namespace

namespace cdrwic {

HMODULE moduleHandle() { return module; }
void objectMade() { InterlockedIncrement(&liveObjects); }
void objectGone() { InterlockedDecrement(&liveObjects); }

HRESULT hresultForStatus(int status) {
    // Asked before the switch because the library itself decides which statuses mean that the file
    // is no drawing.
    if (cdrp_is_not_a_drawing(status)) return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    switch (status) {
        case CDRP_NO_PREVIEW:
        case CDRP_NO_PIXELS:
            return WINCODEC_ERR_BADIMAGE;
        case CDRP_HEADER_CUT_SHORT:
        case CDRP_DAMAGED:
            return WINCODEC_ERR_BADHEADER;
        case CDRP_NOT_A_BITMAP:
        case CDRP_FORM_NOT_TAKEN:
        case CDRP_TOO_WIDE:
        case CDRP_TOP_DOWN:
            return WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
        case CDRP_TOO_LARGE:
            return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
        case CDRP_ENDED_EARLY:
        case CDRP_RUN_LENGTH_JUMP:
            return WINCODEC_ERR_BADSTREAMDATA;
        case CDRP_READ_FAILED:
            return WINCODEC_ERR_STREAMREAD;
        case CDRP_NO_MEMORY:
            return E_OUTOFMEMORY;
        // CDRP_OK has no case of its own, so callers pass failures only.
        default:
            return WINCODEC_ERR_INTERNALERROR;
    }
}

}  // namespace cdrwic

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        module = instance;
        // DllMain acts on process attach alone, so the notices of threads starting and ending can
        // be turned off.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A successful QueryInterface goes through Factory::AddRef, so the module stays loaded while
    // the client holds the factory.
    if (clsid == cdrwic::kDecoderClsid) return decoderFactory.QueryInterface(iid, out);
    if (clsid == cdrwic::kThumbnailProviderClsid) return thumbnailFactory.QueryInterface(iid, out);
    if (clsid == cdrwic::kPropertyHandlerClsid) return propertyFactory.QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return liveObjects == 0 ? S_OK : S_FALSE; }

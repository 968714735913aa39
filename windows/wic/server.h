// What the codec's COM objects share: the count of live objects and locks
// that DllCanUnloadNow looks at, the module's own handle, the factories'
// constructors, and the mapping from the picture library's statuses to
// HRESULTs.
#ifndef CDRWIC_SERVER_H
#define CDRWIC_SERVER_H

#include <windows.h>

#include <initializer_list>
#include <new>

#include "cdrpicture.h"

namespace cdrwic {

HMODULE moduleHandle();
void objectMade();
void objectGone();

HRESULT makeDecoder(REFIID iid, void** out);
HRESULT makeThumbnailProvider(REFIID iid, void** out);
HRESULT makePropertyStore(REFIID iid, void** out);

// The WIC error for a picture the library refused or could not finish: not
// a drawing, a header cut short or damaged, a form not taken, too large,
// rows that stopped early.
HRESULT hresultForStatus(int status);

// Reference counting for the objects, with the module's count kept.
template <typename Self>
class Counted {
public:
    Counted() { objectMade(); }
    virtual ~Counted() { objectGone(); }
    ULONG addRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG release() {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete static_cast<Self*>(this);
        return static_cast<ULONG>(left);
    }

private:
    LONG references_ = 1;
};

// QueryInterface's answer for one of an object's interfaces: the object as
// that interface when iid is among iids.
template <typename Interface>
HRESULT offer(Interface* self, REFIID iid, std::initializer_list<IID> iids, void** out) {
    if (!out) return E_POINTER;
    for (const IID& known : iids)
        if (iid == known) {
            *out = self;
            self->AddRef();
            return S_OK;
        }
    *out = nullptr;
    return E_NOINTERFACE;
}

// A new object asked for as iid.
template <typename Object>
HRESULT make(REFIID iid, void** out) {
    Object* made = new (std::nothrow) Object();
    if (!made) return E_OUTOFMEMORY;
    const HRESULT hr = made->QueryInterface(iid, out);
    made->Release();
    return hr;
}

// A lock held for a scope: the decoder is registered for any thread.
class Lock {
public:
    explicit Lock(SRWLOCK* lock) : lock_(lock) { AcquireSRWLockExclusive(lock_); }
    ~Lock() { ReleaseSRWLockExclusive(lock_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    SRWLOCK* lock_;
};

}  // namespace cdrwic

#endif

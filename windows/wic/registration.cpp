// DllRegisterServer and DllUnregisterServer: the decoder's class with its
// WIC keys (container format, extension, MIME type, pixel format, signature
// pattern, and its instance under the WIC decoders' category), and the
// thumbnail provider's class named under .cdr's shell extensions. They are
// written per machine; the installer writes the same keys itself.
#include <windows.h>
#include <wincodec.h>

#include <cwchar>

#include "guids.h"
#include "server.h"

#ifndef CDRWIC_VERSION
// Used when the build gives no version. It must stay a plain string literal: DllRegisterServer
// places it next to a wide literal, and the compiler joins the two into one wide string.
#define CDRWIC_VERSION "0.0.0"
#endif

namespace {

constexpr wchar_t kClasses[] = L"Software\\Classes";
constexpr wchar_t kDecoderName[] = L"CDR drawing preview decoder";
constexpr wchar_t kThumbnailName[] = L"CDR drawing thumbnail provider";
// Relative to kClasses, like every path given to Key and deleteTree. Registration and removal
// share this constant, so both name the same key.
constexpr wchar_t kThumbnailHandlerKey[] = L".cdr\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";

// "RIFF", any 4 bytes, "CDR": the bytes a drawing starts with.
constexpr BYTE kPattern[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'C', 'D', 'R'};
// An 0xff byte makes the pattern's byte count and a 0 byte makes it ignored, so the four size
// bytes after "RIFF" may hold anything. Both arrays must keep the same length, 11 bytes.
constexpr BYTE kMask[] = {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0xff, 0xff, 0xff};
// Ties the registered pattern to the number of bytes streamLooksLikeDrawing reads, so the two
// cannot drift apart unnoticed.
static_assert(sizeof kPattern == CDRP_SIGNATURE_BYTES && sizeof kMask == CDRP_SIGNATURE_BYTES);

// A GUID in its registry spelling: 32 digits, 4 hyphens and 2 braces make 38 characters, and the
// terminator makes 39. A smaller buffer would make StringFromGUID2 fail.
struct Guid {
    wchar_t text[39];
    explicit Guid(const GUID& guid) { StringFromGUID2(guid, text, 39); }
};

// One key under kClasses, open for writing as long as the object lives. The setters return the
// object so that calls chain, and the first error sticks: later setters then do nothing and
// status() reports that error.
class Key {
public:
    // Creates the key with any missing parents, or opens it when it exists, so registering again
    // overwrites the values in place. The prefix takes 17 characters with its backslash and
    // callers' paths stay under 256, so 512 is enough.
    explicit Key(const wchar_t* path) {
        wchar_t full[512];
        std::swprintf(full, 512, L"%ls\\%ls", kClasses, path);
        status_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, full, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr);
    }
    ~Key() {
        if (status_ == ERROR_SUCCESS) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    Key& text(const wchar_t* name, const wchar_t* value) {
        // REG_SZ sizes are in bytes and include the terminator: ".cdr" gives (4 + 1) * 2 = 10.
        const DWORD bytes = static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t));
        return set(name, REG_SZ, value, bytes);
    }
    Key& number(const wchar_t* name, DWORD value) { return set(name, REG_DWORD, &value, sizeof value); }
    Key& bytes(const wchar_t* name, const BYTE* value, DWORD size) { return set(name, REG_BINARY, value, size); }
    LONG status() const { return status_; }

private:
    Key& set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        // After a failed create key_ is not usable, so this test also keeps it from being written
        // through.
        if (status_ == ERROR_SUCCESS)
            status_ = RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size);
        return *this;
    }
    HKEY key_ = nullptr;
    LONG status_;
};

// Folds one registry status into the running result and keeps the first failure. With S_OK so far,
// status 5 gives 0x80070005; a later success or a different error leaves that unchanged.
HRESULT worst(HRESULT sofar, LONG status) {
    return FAILED(sofar) || status == ERROR_SUCCESS ? sofar : HRESULT_FROM_WIN32(status);
}

// Removes a key with all below it. A key that is not there counts as success, so unregistering
// works after a partial registration or when run twice.
LONG deleteTree(const wchar_t* path) {
    wchar_t full[512];
    std::swprintf(full, 512, L"%ls\\%ls", kClasses, path);
    const LONG status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, full);
    // Removes the key itself should it still be there; the result is ignored because it may
    // already have gone with its tree.
    if (status == ERROR_SUCCESS) RegDeleteKeyW(HKEY_LOCAL_MACHINE, full);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

// Removes path when nothing is left in it, neither keys nor values: .cdr and
// its ShellEx may belong to other programs too.
void deleteIfEmpty(const wchar_t* path) {
    wchar_t full[512];
    std::swprintf(full, 512, L"%ls\\%ls", kClasses, path);
    HKEY key;
    // A key that is missing or cannot be read is left alone, and the caller is not told: this
    // tidying does not affect the result of unregistering.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, full, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD subkeys = 0;
    DWORD values = 0;
    const LONG status =
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS && subkeys == 0 && values == 0) RegDeleteKeyW(HKEY_LOCAL_MACHINE, full);
}

}  // namespace

// Declared ahead because DllRegisterServer calls it to undo a failed registration.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer();

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    wchar_t dll[MAX_PATH];
    const DWORD length = GetModuleFileNameW(cdrwic::moduleHandle(), dll, MAX_PATH);
    // A path that does not fit is cut and reported as MAX_PATH, so that length is refused too: a
    // cut path would register a DLL that cannot be found. Nothing has been written yet, so there
    // is nothing to undo.
    if (length == 0 || length >= MAX_PATH) return E_FAIL;

    const Guid decoder(cdrwic::kDecoderClsid);
    const Guid thumbnail(cdrwic::kThumbnailClsid);
    const Guid container(cdrwic::kContainerFormat);
    const Guid vendor(cdrwic::kVendor);
    const Guid category(CATID_WICBitmapDecoders);
    const Guid bgr(GUID_WICPixelFormat24bppBGR);
    wchar_t path[256];
    HRESULT hr = S_OK;

    std::swprintf(path, 256, L"CLSID\\%ls", decoder.text);
    // The temporary Key lives to the end of the statement, so status() is read before the key is
    // closed. The later steps run even if this one fails, but hr keeps the first error.
    hr = worst(hr, Key(path)
                       .text(L"FriendlyName", kDecoderName)
                       .text(L"Author", L"cdrreader")
                       .text(L"Version", L"" CDRWIC_VERSION)
                       .text(L"Vendor", vendor.text)
                       .text(L"ContainerFormat", container.text)
                       .text(L"FileExtensions", L".cdr")
                       .text(L"MimeTypes", L"image/x-cdr")
                       .number(L"SupportAnimation", 0)
                       .number(L"SupportChromakey", 0)
                       .number(L"SupportLossless", 1)
                       .number(L"SupportMultiframe", 0)
                       .status());
    // The key's name carries the pixel format, so the key is created without values.
    std::swprintf(path, 256, L"CLSID\\%ls\\Formats\\%ls", decoder.text, bgr.text);
    hr = worst(hr, Key(path).status());
    std::swprintf(path, 256, L"CLSID\\%ls\\InprocServer32", decoder.text);
    // A null name writes the key's default value, where COM looks for the DLL's path.
    hr = worst(hr, Key(path).text(nullptr, dll).text(L"ThreadingModel", L"Both").status());
    std::swprintf(path, 256, L"CLSID\\%ls\\Patterns\\0", decoder.text);
    hr = worst(hr, Key(path)
                       .number(L"Position", 0)
                       .number(L"Length", sizeof kPattern)
                       .bytes(L"Pattern", kPattern, sizeof kPattern)
                       .bytes(L"Mask", kMask, sizeof kMask)
                       .status());
    // WIC finds decoders by listing the instances under this category, so the class key alone
    // would not make the decoder known. The longest path built here takes 6 + 38 + 10 + 38 = 92
    // characters.
    std::swprintf(path, 256, L"CLSID\\%ls\\Instance\\%ls", category.text, decoder.text);
    hr = worst(hr, Key(path).text(L"CLSID", decoder.text).text(L"FriendlyName", kDecoderName).status());

    std::swprintf(path, 256, L"CLSID\\%ls", thumbnail.text);
    hr = worst(hr, Key(path).text(nullptr, kThumbnailName).status());
    std::swprintf(path, 256, L"CLSID\\%ls\\InprocServer32", thumbnail.text);
    // Unlike the decoder, the provider takes no lock around its state, so it is registered for a
    // single-threaded apartment.
    hr = worst(hr, Key(path).text(nullptr, dll).text(L"ThreadingModel", L"Apartment").status());
    hr = worst(hr, Key(kThumbnailHandlerKey).text(nullptr, thumbnail.text).status());

    // Half a registration is worse than none.
    if (FAILED(hr)) DllUnregisterServer();
    return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    const Guid decoder(cdrwic::kDecoderClsid);
    const Guid thumbnail(cdrwic::kThumbnailClsid);
    const Guid category(CATID_WICBitmapDecoders);
    wchar_t path[256];
    HRESULT hr = S_OK;
    std::swprintf(path, 256, L"CLSID\\%ls", decoder.text);
    hr = worst(hr, deleteTree(path));
    // This key sits under the category's class, not the decoder's, so deleting the decoder's tree
    // does not reach it.
    std::swprintf(path, 256, L"CLSID\\%ls\\Instance\\%ls", category.text, decoder.text);
    hr = worst(hr, deleteTree(path));
    std::swprintf(path, 256, L"CLSID\\%ls", thumbnail.text);
    hr = worst(hr, deleteTree(path));
    hr = worst(hr, deleteTree(kThumbnailHandlerKey));
    // ShellEx goes first: while it exists, .cdr has a subkey and would not count as empty.
    deleteIfEmpty(L".cdr\\ShellEx");
    deleteIfEmpty(L".cdr");
    return hr;
}

// DllRegisterServer and DllUnregisterServer, from the codec's table
// (registry_table.h, generated from windows/registry/registry.py, which the
// installer's keys come from too). The codec's own keys are written whatever
// stands there and removed whole. A value in a key that other programs use
// (the extension's keys, the extension's property handler, the shell's kind
// map) is written only where none stands, or where the codec wrote it
// before and it still holds what the codec wrote, and noted in the codec's
// own key; unregistering removes only a noted value that still holds the
// codec's data, and the keys that removal leaves empty. The installer runs
// the same code for the shared values (InstallSharedValues,
// RemoveSharedValues), since its own removal would take a value by name
// whoever wrote it last. Registering and unregistering tell the shell that
// associations changed, so that Explorer asks for thumbnails again.
#include <windows.h>
#include <shlobj.h>

#include <cwchar>

#include "registry_table.h"
#include "server.h"

namespace {

using cdrwic::registry::Kind;
using cdrwic::registry::Row;
using cdrwic::registry::Shared;

const wchar_t* textOf(const Row& row, const wchar_t* dll) {
    const wchar_t* text = static_cast<const wchar_t*>(row.data);
    return std::wcscmp(text, cdrwic::registry::kDllPath) == 0 ? dll : text;
}

LONG writeRow(const Row& row, const wchar_t* dll) {
    HKEY key;
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, row.key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    switch (row.kind) {
        case Kind::Key:
            break;
        case Kind::Text: {
            const wchar_t* text = textOf(row, dll);
            const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
            status = RegSetValueExW(key, row.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
            break;
        }
        case Kind::Number:
            status = RegSetValueExW(key, row.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&row.number),
                                    sizeof row.number);
            break;
        case Kind::Bytes:
            status = RegSetValueExW(key, row.name, 0, REG_BINARY, static_cast<const BYTE*>(row.data), row.size);
            break;
    }
    RegCloseKey(key);
    return status;
}

bool keyExists(const wchar_t* path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Whether anything stands where the row goes: the key, for a key row; the
// value, for the others.
bool present(const Row& row) {
    if (row.kind == Kind::Key) return keyExists(row.key);
    return RegGetValueW(HKEY_LOCAL_MACHINE, row.key, row.name, RRF_RT_ANY | RRF_NOEXPAND, nullptr, nullptr,
                        nullptr) == ERROR_SUCCESS;
}

// Whether what stands there is what the row writes (shared rows are keys
// or text).
bool holdsOurs(const Row& row) {
    if (row.kind == Kind::Key) return keyExists(row.key);
    wchar_t text[1024];
    DWORD bytes = sizeof text;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, row.key, row.name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS)
        return false;
    return std::wcscmp(text, static_cast<const wchar_t*>(row.data)) == 0;
}

bool markedIn(const Shared& shared, REGSAM view) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, cdrwic::registry::kMarkers, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return false;
    DWORD value = 0;
    DWORD bytes = sizeof value;
    DWORD type = 0;
    const LONG status = RegQueryValueExW(key, shared.id, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD && value == 1;
}

// Whether the codec wrote the value, in this registry view.
bool marked(const Shared& shared) { return markedIn(shared, 0); }

// Whether the codec of either architecture wrote it: on 64-bit Windows the
// extension's keys are one for both views (the other view's flag is
// ignored on 32-bit Windows).
bool markedInEitherView(const Shared& shared) {
    return marked(shared) || markedIn(shared, sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
}

LONG mark(const Shared& shared) {
    const Row marker = {cdrwic::registry::kMarkers, shared.id, Kind::Number, nullptr, 1, 0};
    return writeRow(marker, nullptr);
}

bool isEmpty(const wchar_t* path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD subkeys = 0;
    DWORD values = 0;
    const LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                         nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

// Removes path and its parents while they are empty, up to base (kept).
void removeEmptyKeys(const wchar_t* path, const wchar_t* base) {
    wchar_t key[512];
    const size_t baseLength = std::wcslen(base);
    if (std::wcslen(path) >= 512 || std::wcsncmp(path, base, baseLength) != 0) return;
    std::wcscpy(key, path);
    while (std::wcslen(key) > baseLength && isEmpty(key)) {
        if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, key) != ERROR_SUCCESS) return;
        wchar_t* parent = std::wcsrchr(key, L'\\');
        if (!parent) return;
        *parent = L'\0';
    }
}

LONG unwrite(const Shared& shared) {
    if (!marked(shared) || !holdsOurs(shared.row)) return ERROR_SUCCESS;
    LONG status = ERROR_SUCCESS;
    if (shared.row.kind != Kind::Key) {
        HKEY key;
        status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, shared.row.key, 0, KEY_SET_VALUE, &key);
        if (status == ERROR_SUCCESS) {
            status = RegDeleteValueW(key, shared.row.name);
            RegCloseKey(key);
        }
        if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    }
    removeEmptyKeys(shared.row.key, shared.base);
    return status;
}

LONG deleteTree(const wchar_t* path) {
    const LONG status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path);
    if (status == ERROR_SUCCESS) RegDeleteKeyW(HKEY_LOCAL_MACHINE, path);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

// Folds one registry status into the running result and keeps the first failure. With S_OK so far,
// status 5 gives 0x80070005; a later success or a different error leaves that unchanged.
HRESULT worst(HRESULT sofar, LONG status) {
    return FAILED(sofar) || status == ERROR_SUCCESS ? sofar : HRESULT_FROM_WIN32(status);
}

// Explorer keeps the thumbnails and handlers it found for an extension
// until it is told that associations changed.
void notifyShell() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

LONG dropMark(const Shared& shared) {
    HKEY key;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, cdrwic::registry::kMarkers, 0, KEY_SET_VALUE, &key);
    if (status != ERROR_SUCCESS) return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    status = RegDeleteValueW(key, shared.id);
    RegCloseKey(key);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

// The shared values: each written where none stands, or where the codec
// (of either architecture) wrote it and it still holds that; a note the
// codec made of a value someone has since replaced is dropped.
HRESULT writeShared() {
    HRESULT hr = S_OK;
    for (const Shared& shared : cdrwic::registry::kShared) {
        const bool ours = markedInEitherView(shared);
        if (!present(shared.row) || (ours && holdsOurs(shared.row)))
            hr = worst(worst(hr, writeRow(shared.row, nullptr)), mark(shared));
        else if (marked(shared))
            hr = worst(hr, dropMark(shared));
    }
    return hr;
}

// The shared values the codec wrote and that still hold what it wrote,
// their notes, and the keys this leaves empty.
HRESULT removeShared() {
    HRESULT hr = S_OK;
    for (const Shared& shared : cdrwic::registry::kShared) {
        hr = worst(hr, unwrite(shared));
        hr = worst(hr, dropMark(shared));
    }
    removeEmptyKeys(cdrwic::registry::kMarkers, cdrwic::registry::kOwnTrees[0]);
    return hr;
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    HRESULT hr = removeShared();
    for (const wchar_t* tree : cdrwic::registry::kOwnTrees) hr = worst(hr, deleteTree(tree));
    notifyShell();
    return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    wchar_t dll[MAX_PATH];
    const DWORD length = GetModuleFileNameW(cdrwic::moduleHandle(), dll, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return E_FAIL;
    HRESULT hr = S_OK;
    for (const Row& row : cdrwic::registry::kOwn) hr = worst(hr, writeRow(row, dll));
    if (SUCCEEDED(hr)) hr = writeShared();
    // Half a registration is worse than none.
    if (FAILED(hr)) {
        DllUnregisterServer();
        return hr;
    }
    notifyShell();
    return hr;
}

// The installer's deferred actions, run with the package's own copy of the
// DLL of each architecture: the shared values after the installer wrote
// the codec's own keys, and their removal before it removes those (and as
// the rollback of an installation that failed). They never fail the
// installation: a value not written is a value another program keeps.
extern "C" UINT STDAPICALLTYPE InstallSharedValues(ULONG /*installer handle*/) {
    writeShared();
    return ERROR_SUCCESS;
}

extern "C" UINT STDAPICALLTYPE RemoveSharedValues(ULONG /*installer handle*/) {
    removeShared();
    return ERROR_SUCCESS;
}

// The installer's custom action after installing and after removing the
// package (the keys are the installer's own then): tells the shell that
// associations changed. Never fails the installation.
extern "C" UINT STDAPICALLTYPE NotifyShellOfAssociations(ULONG /*installer handle*/) {
    notifyShell();
    return ERROR_SUCCESS;
}

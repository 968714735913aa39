/*
 * Opens a shared library and fills a ModuleEntries with the addresses of its three exports. The
 * platform's loader calls sit behind openModule and entry, so loadModule and find read the same on
 * Windows and elsewhere.
 */
#include "module_entries.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
using Handle = HMODULE;
Handle openModule(const std::string& path) { return LoadLibraryA(path.c_str()); }
void* entry(Handle module, const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); }
#else
using Handle = void*;
Handle openModule(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* entry(Handle module, const char* name) { return dlsym(module, name); }
#endif

// Leaves *out as it was when the name is missing.
template <typename F>
bool find(Handle module, const char* name, F* out, std::string* error) {
    void* address = entry(module, name);
    if (address == nullptr) {
        *error = std::string("the module exports no ") + name;
        return false;
    }
    std::memcpy(out, &address, sizeof address);
    return true;
}

}  // namespace

// The lookups stop at the first missing name, which is the one *error reports; pointers found
// before it stay set in *out.
bool loadModule(const std::string& path, ModuleEntries* out, std::string* error) {
    Handle module = openModule(path);
    if (module == nullptr) {
        *error = "cannot load " + path;
        return false;
    }
    // The module stays loaded for the whole run.
    return find(module, "startSrcCDR", &out->startSrc, error) && find(module, "getCDRobject", &out->getObject, error) &&
           find(module, "shutDownCDRsrc", &out->shutDown, error);
}

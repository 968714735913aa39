// The module loaded by path and its three entry points found by name, with
// the platform's own loader.
#pragma once

#include <string>

struct ModuleEntries {
    void* (*startSrc)(void* stream, void* info) = nullptr;
    void* (*getObject)(void* src) = nullptr;
    void (*shutDown)(void* src) = nullptr;
};

// False with a reason in *error when the module or a name is missing.
bool loadModule(const std::string& path, ModuleEntries* out, std::string* error);

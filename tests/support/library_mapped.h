#pragma once

// For tests: whether the shared library at `path` is mapped in this process,
// found without loading it.

#include <dlfcn.h>

inline bool library_mapped(const char* path) {
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

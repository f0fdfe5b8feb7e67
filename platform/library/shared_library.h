#pragma once

#include <string>

#include "platform/result/result.h"

namespace platform {

// A loaded shared library, unloaded when this object dies (or is assigned
// over). Move-only; a default-constructed object holds nothing. Addresses
// obtained from it are valid only while it lives.
class shared_library {
public:
    // Loads the library at `path`; a path without '/' goes through the
    // system's library search order. All symbols are resolved at once, so a
    // library with a missing dependency fails here, with dlerror()'s text.
    static result<shared_library> open(const std::string& path);

    shared_library() = default;
    shared_library(shared_library&& other) noexcept;
    shared_library& operator=(shared_library&& other) noexcept;
    ~shared_library();

    bool loaded() const { return handle_ != nullptr; }

    // The file the loader took the library from (a path it was given, or
    // where the search found it); "" when nothing is loaded.
    std::string file() const;

    // The exported C function `name`, or nullptr when the library has none
    // (or nothing is loaded).
    template <typename Fn>
    Fn* function(const char* name) const {
        return reinterpret_cast<Fn*>(symbol(name));
    }

private:
    explicit shared_library(void* handle) : handle_(handle) {}
    void* symbol(const char* name) const;

    void* handle_ = nullptr;
};

}  // namespace platform

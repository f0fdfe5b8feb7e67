#include "platform/library/shared_library.h"

#include <dlfcn.h>
#include <link.h>

#include <utility>

namespace platform {

result<shared_library> shared_library::open(const std::string& path) {
    // RTLD_NOW: a missing symbol fails here, with a message, rather than at
    // the first call. RTLD_LOCAL: one plug-in cannot satisfy another's symbols.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return sys_error{"dlopen(" + path + ")", 0, ::dlerror()};
    return shared_library(handle);
}

shared_library::shared_library(shared_library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

shared_library& shared_library::operator=(shared_library&& other) noexcept {
    if (this != &other) {
        if (handle_)
            ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

shared_library::~shared_library() {
    if (handle_)
        ::dlclose(handle_);
}

std::string shared_library::file() const {
    link_map* map = nullptr;
    if (!handle_ || ::dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    return map->l_name;
}

void* shared_library::symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace platform

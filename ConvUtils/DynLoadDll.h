#pragma once

#include "platform/library/shared_library.h"

// A library loaded at run time with entry points bound from it. A subclass
// names its entry points: BindEntryPoints looks them up in `module_` and
// ResetEntryPoints clears them. Used by one thread; no lock.
class DynLoadDll {
public:
    DynLoadDll() = default;
    DynLoadDll(const DynLoadDll&) = delete;
    DynLoadDll& operator=(const DynLoadDll&) = delete;

    bool IsLoaded() const { return module_.loaded(); }

    // The library's file, "" when nothing is loaded.
    std::string file() const { return module_.file(); }

    // Takes over `library` (after unloading what was held) and binds the
    // entry points. When they cannot all be bound the library is freed
    // again and the result is false.
    bool Attach(platform::shared_library library);

    // Frees the library, if any, and clears the entry points (always).
    void Unload();

protected:
    virtual void ResetEntryPoints() = 0;
    virtual bool BindEntryPoints() = 0;

public:
    // A subclass calls Unload in its own destructor: here its entry points
    // would already be gone.
    virtual ~DynLoadDll() = default;

protected:
    platform::shared_library module_;  // holds nothing when nothing is loaded
};

/*
 * Attach replaces the held library and binds its entry points; a failed bind unloads again, so no
 * half-bound state remains.
 */
#include "ConvUtils/DynLoadDll.h"

#include <utility>

bool DynLoadDll::Attach(platform::shared_library library) {
    Unload();
    module_ = std::move(library);
    if (!BindEntryPoints()) {
        Unload();
        return false;
    }
    return true;
}

void DynLoadDll::Unload() {
    module_ = platform::shared_library();
    ResetEntryPoints();
}

/*
 * Resolves a class identifier to its registered library through the registry, loads that library
 * once per path into a process-wide cache, and calls its exported factory. create_com_object runs
 * registered_library, then factory_of, then the factory; guid_text supplies the braced form used
 * both in the registry path and in the log line. The cache mutex serializes loading, so threads
 * asking for the same path share one loaded library.
 */
#include "ConvUtils/create_com_object.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "ConvUtils/diag_log.h"
#include "platform/library/shared_library.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace {

// The library registered for `clsid`: the first hive that has the class's
// key decides, even when its value is missing.
std::string registered_library(const CLSID& clsid) {
    const std::u16string key_path = u"Software\\Classes\\CLSID\\" + guid_text(clsid) + u"\\InprocServer32";
    for (platform::registry_hive hive :
         {platform::registry_hive::local_machine, platform::registry_hive::current_user}) {
        auto key = platform::registry_key::open(hive, key_path);
        if (!key.ok())
            continue;
        // An empty name reads the key's default value; a machine key without it ends the search
        // with an empty path instead of trying the user hive.
        auto value = key.value().value(u"");
        return value.ok() ? platform::to_utf8(platform::data_as_text(value.value().data)) : std::string();
    }
    return {};
}

// In-process servers stay loaded until the process ends, as their objects
// may live anywhere in it.
ZentrikCreateInstance_fn* factory_of(const std::string& path, HRESULT& failure) {
    static std::mutex mutex;
    static std::map<std::string, platform::shared_library> loaded;
    std::lock_guard lock(mutex);
    auto found = loaded.find(path);
    // Only the first request for a path opens the library; later ones reuse the cached handle,
    // even when its export lookup fails.
    if (found == loaded.end()) {
        auto library = platform::shared_library::open(path);
        if (!library.ok()) {
            diag_log(2, "create_com_object: %s", library.error().text().c_str());
            failure = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        found = loaded.emplace(path, std::move(library.value())).first;
    }
    auto* factory = found->second.function<ZentrikCreateInstance_fn>(ZentrikCreateInstance_name);
    if (!factory) {
        diag_log(2, "create_com_object: %s has no %s", path.c_str(), ZentrikCreateInstance_name);
        failure = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    return factory;
}

}  // namespace

HRESULT create_com_object(const CLSID& clsid, const IID& iid, void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const std::string path = registered_library(clsid);
    if (path.empty())
        return REGDB_E_CLASSNOTREG;
    // Stays E_FAIL only if factory_of returned null without setting it, which neither of its null
    // paths does.
    HRESULT failure = E_FAIL;
    ZentrikCreateInstance_fn* factory = factory_of(path, failure);
    if (!factory)
        return failure;
    const HRESULT hr = factory(clsid, iid, out);
    if (FAILED(hr))
        *out = nullptr;  // a factory that fails owes the caller nothing
    diag_log(0, "create_com_object(%S) from %s -> 0x%08x", guid_text(clsid).c_str(), path.c_str(),
             static_cast<unsigned>(hr));
    return hr;
}

std::u16string guid_text(const GUID& guid) {
    char text[40];
    // Data1 prints as 8 hex digits, Data2 and Data3 as 4, each Data4 byte as 2; with braces and
    // four dashes that is 38 characters, and the terminator fits in 40.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return platform::to_utf16(text);
}

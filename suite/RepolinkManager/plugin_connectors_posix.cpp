/*
 * Loads plug-in connectors from the "connectors" folder beside this library, which is found
 * through dladdr. Each regular .so file there is opened in path order and asked for a connector
 * through its factory. Each library that fails at any step is logged and skipped.
 */
#include "suite/RepolinkManager/plugin_connectors.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "suite/RepolinkManager/failure_report.h"

namespace repolink {
namespace {

constexpr const char* operation = "RepolinkManager::Initialize";

std::vector<std::string> library_files(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // A missing or unreadable folder sets `error` and lists nothing, instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".so" && entry.is_regular_file(error))
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::string plugin_folder() {
    Dl_info info{};
    // Asks which loaded file holds this very function, which gives this library's own path.
    if (::dladdr(reinterpret_cast<void*>(&plugin_folder), &info) == 0 || !info.dli_fname)
        return {};
    const std::string library = info.dli_fname;
    const size_t slash = library.rfind('/');
    if (slash == std::string::npos)
        return {};
    // For "/opt/x/lib.so" this gives "/opt/x/connectors".
    return library.substr(0, slash + 1) + "connectors";
}

std::vector<plugin_connector> load_plugin_connectors(const std::string& folder) {
    std::vector<plugin_connector> plugins;
    if (folder.empty())
        return plugins;
    for (const std::string& file : library_files(folder)) {
        auto library = platform::shared_library::open(file);
        if (!library.ok()) {
            log_failure(operation, library.error().text());
            continue;
        }
        auto* create = library.value().function<RepolinkCreateConnector_fn>(RepolinkCreateConnector_name);
        if (!create) {
            log_failure(operation, file + " has no " + RepolinkCreateConnector_name);
            continue;
        }
        // The library moves into `plugin` before the factory runs. When the factory fails,
        // `plugin` is destroyed and releases any connector before the code is unloaded.
        plugin_connector plugin{std::move(library.value()), {}};
        const HRESULT hr = create(plugin.connector.put());
        if (FAILED(hr) || !plugin.connector) {
            log_failure(operation, file + ": " + RepolinkCreateConnector_name + " -> " + hr_message(hr));
            continue;
        }
        plugins.push_back(std::move(plugin));
    }
    return plugins;
}

}  // namespace repolink

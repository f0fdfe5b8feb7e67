/*
 * Implements the manager interface on top of com_object. Initialize creates the built-in connector
 * and loads the plug-in connectors. The count and lookup calls put the built-in connector at index
 * 0 and the plug-ins after it in load order. When memory runs out, Initialize calls Uninitialize
 * itself, so a failed start leaves the count at 0.
 */
#include "suite/RepolinkManager/connector_manager.h"

#include <new>

#include "suite/RepolinkManager/failure_report.h"
#include "suite/RepolinkManager/local_dms_connector.h"

namespace repolink {

HRESULT connector_manager::QueryInterface(REFIID iid, void** out) {
    return query_own(iid, IID_IRepolinkManager, out);
}

HRESULT connector_manager::Initialize(int32_t, int32_t) {
    // A second Initialize changes nothing and reports S_FALSE.
    if (initialized_)
        return S_FALSE;
    try {
        built_in_.attach(new local_dms_connector());
        plugins_ = load_plugin_connectors(plugin_folder());
    } catch (const std::bad_alloc&) {
        log_failure("RepolinkManager::Initialize", "out of memory");
        Uninitialize();
        return E_OUTOFMEMORY;
    }
    initialized_ = true;
    return S_OK;
}

HRESULT connector_manager::Uninitialize() {
    plugins_.clear();
    built_in_.reset();
    initialized_ = false;
    return S_OK;
}

HRESULT connector_manager::GetConnectorCount(int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = built_in_ ? static_cast<int32_t>(1 + plugins_.size()) : 0;
    return S_OK;
}

HRESULT connector_manager::GetConnector(int32_t index, IRepolinkConnector** connector) {
    if (!connector)
        return E_POINTER;
    *connector = nullptr;
    int32_t count = 0;
    // The count is 0 before Initialize, so every index is rejected then.
    GetConnectorCount(&count);
    if (index < 0 || index >= count)
        return E_INVALIDARG;
    // Plug-ins start at index 1, which maps to plugins_[0].
    IRepolinkConnector* chosen = index == 0 ? built_in_.get() : plugins_[index - 1].connector.get();
    // The caller receives a reference of its own and must release it.
    chosen->AddRef();
    *connector = chosen;
    return S_OK;
}

}  // namespace repolink

#pragma once

#include <vector>

#include "include/zentrik/repolink.h"
#include "suite/RepolinkManager/com_object.h"
#include "suite/RepolinkManager/plugin_connectors.h"

namespace repolink {

// The connector manager: after Initialize it lists the built-in "LocalDMS"
// connector first, then one connector per plug-in library of the folder
// "connectors" beside RepolinkManager.so. Uninitialize (or the last
// Release) releases the connectors and unloads the plug-ins, so callers
// release the connectors they hold first. Used from one thread.
class connector_manager : public com_object<IRepolinkManager> {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    // S_OK, or S_FALSE when already initialised (nothing changes).
    HRESULT Initialize(int32_t flags, int32_t reserved) override;
    HRESULT Uninitialize() override;
    // 0 before Initialize.
    HRESULT GetConnectorCount(int32_t* count) override;
    // E_INVALIDARG with *connector nullptr for an index outside the list.
    HRESULT GetConnector(int32_t index, IRepolinkConnector** connector) override;

private:
    ~connector_manager() override { Uninitialize(); }

    bool initialized_ = false;
    zentrik::com_ptr<IRepolinkConnector> built_in_;
    std::vector<plugin_connector> plugins_;
};

}  // namespace repolink

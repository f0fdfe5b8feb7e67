#pragma once

#include <string>
#include <vector>

#include "include/zentrik/repolink.h"
#include "platform/library/shared_library.h"

namespace repolink {

// A plug-in library and the connector its factory made. Members end in
// reverse order: the connector is released before its code is unloaded.
struct plugin_connector {
    platform::shared_library library;
    zentrik::com_ptr<IRepolinkConnector> connector;
};

// The folder "connectors" beside the library that holds this code; empty
// when its path cannot be found.
std::string plugin_folder();

// Loads every "*.so" file of `folder`, in the order of their names, and
// asks each for its connector through RepolinkCreateConnector. A library
// that does not load, lacks the export, fails or gives no connector is
// left out, with its reason in the diagnostics library. A missing folder
// gives no plug-ins.
std::vector<plugin_connector> load_plugin_connectors(const std::string& folder);

}  // namespace repolink

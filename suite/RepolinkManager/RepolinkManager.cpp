// RepolinkManager.so's one export: the factory the gateway calls.
#include <new>

#include "suite/RepolinkManager/connector_manager.h"

REPOLINK_EXPORT void RepolinkCreateManager(IRepolinkManager** manager) {
    if (!manager)
        return;
    *manager = new (std::nothrow) repolink::connector_manager();
}

// A plug-in connector for tests whose factory fails, to show the manager
// leaves it out.
#include "include/zentrik/repolink.h"

REPOLINK_EXPORT HRESULT RepolinkCreateConnector(IRepolinkConnector** connector) {
    *connector = nullptr;
    return E_FAIL;
}

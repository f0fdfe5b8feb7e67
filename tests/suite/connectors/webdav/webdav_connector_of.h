#pragma once

// For the WebDAV tests: the connector as the gateway reaches it, through
// the real manager library, which finds connectors/webdav.so beside it.

#include <gtest/gtest.h>

#include "include/zentrik/repolink.h"
#include "tests/suite/RepolinkManager/manager_library.h"

inline zentrik::com_ptr<IRepolinkConnector> webdav_connector(const manager_library& library) {
    int32_t count = 0;
    EXPECT_EQ(library.manager()->GetConnectorCount(&count), S_OK);
    for (int32_t i = 0; i < count; ++i) {
        auto connector = library.connector(i);
        zentrik::bstr name;
        if (connector && connector->GetName(name.put()) == S_OK && utf8_of(name) == "WebDAV")
            return connector;
    }
    ADD_FAILURE() << "no connector named WebDAV";
    return {};
}

inline zentrik::com_ptr<IRepolinkGwySupport> support_of(const zentrik::com_ptr<IRepolinkConnector>& connector) {
    zentrik::com_ptr<IRepolinkGwySupport> support;
    EXPECT_EQ(connector.query(IID_IRepolinkGwySupport, support), S_OK);
    return support;
}

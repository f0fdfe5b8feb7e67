#pragma once

// For tests: RepolinkManager.so loaded for real, its manager created and
// initialised, and small helpers to call connectors with owned BSTRs.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "include/zentrik/repolink.h"
#include "platform/library/shared_library.h"
#include "platform/text/utf.h"

inline zentrik::bstr bstr_of(const std::string& utf8) {
    return zentrik::bstr(platform::to_utf16(utf8));
}

inline std::string utf8_of(const zentrik::bstr& text) {
    return platform::to_utf8(text.view());
}

// The compact JSON reference the gateway sends.
inline std::string reference_json(const std::string& customer, const std::string& id, const std::string& library) {
    return "{\"customer\":\"" + customer + "\",\"id\":\"" + id + "\",\"library\":\"" + library + "\"}";
}

// The (key, value) pairs of a GetProperties array, which must start at 0.
inline std::map<std::string, std::string> properties_of(SAFEARRAY* array) {
    std::map<std::string, std::string> properties;
    int32_t lower = -1, upper = -1;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    for (int32_t i = lower; i <= upper; ++i) {
        BSTR_PAIR* pair = nullptr;
        EXPECT_EQ(SafeArrayPtrOfIndex(array, i, &pair), S_OK);
        properties[platform::to_utf8(std::u16string_view(pair->key, SysStringLen(pair->key)))] =
            platform::to_utf8(std::u16string_view(pair->value, SysStringLen(pair->value)));
    }
    return properties;
}

class manager_library {
public:
    explicit manager_library(const std::string& path) {
        auto loaded = platform::shared_library::open(path);
        EXPECT_TRUE(loaded.ok()) << loaded.error().text();
        if (!loaded.ok())
            return;
        library_ = std::move(loaded.value());
        auto* create = library_.function<RepolinkCreateManager_fn>(RepolinkCreateManager_name);
        EXPECT_NE(create, nullptr);
        if (!create)
            return;
        create(manager_.put());
        EXPECT_TRUE(manager_);
        if (manager_) {
            EXPECT_EQ(manager_->Initialize(0, 0), S_OK);
        }
    }
    ~manager_library() {
        if (manager_)
            manager_->Uninitialize();
    }

    IRepolinkManager* manager() const { return manager_.get(); }

    zentrik::com_ptr<IRepolinkConnector> connector(int32_t index) const {
        zentrik::com_ptr<IRepolinkConnector> connector;
        EXPECT_EQ(manager_->GetConnector(index, connector.put()), S_OK);
        return connector;
    }

    // The built-in connector's gateway-support interface.
    zentrik::com_ptr<IRepolinkGwySupport> local_dms() const {
        zentrik::com_ptr<IRepolinkGwySupport> support;
        EXPECT_EQ(connector(0).query(IID_IRepolinkGwySupport, support), S_OK);
        return support;
    }

private:
    platform::shared_library library_;  // declared first: unloaded after the manager is released
    zentrik::com_ptr<IRepolinkManager> manager_;
};

#pragma once

// For tests: a fresh, empty registry folder for the life of the object.
// Points ZENTRIK_REGISTRY_DIR at it (child processes inherit it) and
// removes it afterwards. Each test process makes its own, so tests run in
// parallel never share a hive.

#include <stdlib.h>

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/support/temp_folder.h"

class temp_registry {
public:
    temp_registry() { ::setenv("ZENTRIK_REGISTRY_DIR", folder_.path().c_str(), 1); }
    ~temp_registry() { ::unsetenv("ZENTRIK_REGISTRY_DIR"); }
    temp_registry(const temp_registry&) = delete;
    temp_registry& operator=(const temp_registry&) = delete;

    const std::string& dir() const { return folder_.path(); }

    // Stores `value` as `name` under `path` (creating the key), or removes
    // the value when there is none.
    static void store(platform::registry_hive hive, std::u16string_view path, std::u16string_view name,
                      const std::optional<platform::registry_value>& value) {
        auto key = platform::registry_key::create(hive, path);
        ASSERT_TRUE(key.ok()) << key.error().text();
        (void)key.value().delete_value(name);  // may not exist yet
        if (value) {
            auto written = key.value().set_value(name, *value);
            ASSERT_TRUE(written.ok()) << written.error().text();
        }
    }

private:
    temp_folder folder_{"registry"};
};

#pragma once

// For tests: a fresh, empty registry folder for the life of the object.
// Points ZENTRIK_REGISTRY_DIR at it (child processes inherit it) and
// removes it afterwards. Each test process makes its own, so tests run in
// parallel never share a hive.

#include <stdlib.h>

#include <string>

#include "tests/support/temp_folder.h"

class temp_registry {
public:
    temp_registry() { ::setenv("ZENTRIK_REGISTRY_DIR", folder_.path().c_str(), 1); }
    ~temp_registry() { ::unsetenv("ZENTRIK_REGISTRY_DIR"); }
    temp_registry(const temp_registry&) = delete;
    temp_registry& operator=(const temp_registry&) = delete;

    const std::string& dir() const { return folder_.path(); }

private:
    temp_folder folder_{"registry"};
};

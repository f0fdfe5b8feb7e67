#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/registry/hive.h"
#include "platform/registry/registry_value.h"
#include "platform/result/result.h"

enum class zreg_operation {
    add,
    query,
    remove
};

// One zreg call, checked and ready to run.
struct zreg_command {
    zreg_operation operation = zreg_operation::query;
    platform::registry_hive hive = platform::registry_hive::current_user;
    std::u16string path;                            // below the hive's root
    std::optional<std::u16string> value_name;       // from /v NAME; "" from /ve
    std::optional<platform::registry_value> value;  // add: what /t and /d give
    bool force = false;                             // /f
};

// Reads the arguments after the program name:
//   add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
//   query KEY [/v NAME | /ve]
//   delete KEY [/v NAME | /ve] [/f]
// KEY starts with HKCU, HKLM, HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
// Words and switches are read without regard to case; switches may start
// with '/' or '-'. An add with /t or /d but neither /v nor /ve sets the
// default value. Fails with a one-line reason.
platform::result<zreg_command, std::string> parse_command(const std::vector<std::string>& args);

// The help text, for bad arguments and for /?.
const char* zreg_usage();

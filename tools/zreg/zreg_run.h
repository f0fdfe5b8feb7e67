#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/result/result.h"
#include "tools/zreg/zreg_command.h"

// Asks a yes/no question; no answer when there is nobody to ask (no
// terminal), which refuses the overwrite or delete.
using zreg_confirm = std::function<std::optional<bool>(const std::string& question)>;

// Runs `command` on the store. A query writes its listing to `out` in the
// form of the original reg tool; add and delete write a line of success.
// Overwriting an existing value and deleting ask `confirm` first unless the
// command has /f. Fails with a one-line reason.
platform::result<void, std::string> run_command(const zreg_command& command, std::FILE* out,
                                                const zreg_confirm& confirm);

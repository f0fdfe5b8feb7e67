#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry/registry_value.h"
#include "platform/result/result.h"

// The type number of a type name ("REG_DWORD"; any letter case), or none.
std::optional<uint32_t> parse_type_name(const std::string& name);

// The value `text` (UTF-8, as typed after /d) stands for in `type`:
//   REG_SZ, REG_EXPAND_SZ  the text
//   REG_DWORD              decimal or 0x hexadecimal, up to 0xFFFFFFFF; "" is 0
//   REG_BINARY             pairs of hexadecimal digits; "" is no bytes
//   REG_MULTI_SZ           texts separated by the two characters \0
// Fails with a one-line reason.
platform::result<platform::registry_value, std::string> parse_value_data(uint32_t type, const std::string& text);

// The data as a query shows it: texts as they are, a DWORD as 0x and
// lower-case hexadecimal, REG_MULTI_SZ texts joined by \0, anything else
// as upper-case hexadecimal pairs.
std::string format_value_data(const platform::registry_value& value);

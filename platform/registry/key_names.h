#pragma once

// Internal to the registry store: how key paths and names compare.

#include <string>
#include <string_view>
#include <vector>

namespace platform::registry_names {

// The pieces of a key path. Separators are backslashes; empty pieces
// (doubled, leading or trailing separators) are dropped, so "A\\B", "A\B\"
// and "A\B" name the same key. The empty path is the hive's root.
std::vector<std::u16string> split_path(std::u16string_view path);

// The upper-cased name as the UTF-8 text the database keys on.
std::string fold_key(std::u16string_view name);

// The order in which the original platform enumerates names: by their
// upper-cased form, unit by unit.
bool fold_less(std::u16string_view a, std::u16string_view b);

}  // namespace platform::registry_names

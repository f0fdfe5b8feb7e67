#pragma once

// The registry store: per-hive SQLite databases with the original
// platform's registry rules. Key paths and value names compare without
// regard to case; "" as a value name is the key's default (unnamed) value;
// values keep their type number and raw bytes (registry_value.h); names
// enumerate sorted without regard to case. Every write is one transaction,
// and several processes may use a hive at once.
//
// Errors: `error().code == ENOENT` means the key or value does not exist
// (a hive file that does not exist yet holds no keys); EACCES means the
// file may not be read or written. Anything else, such as a corrupt file,
// carries SQLite's text in `detail`. No operation throws.
//
//   auto key = platform::registry_key::open(platform::registry_hive::current_user,
//                                           u"Software\\Zentrik\\PDF\\V1");
//   if (key.ok())
//       if (auto value = key.value().value(u"InstallPath"); value.ok())
//           use(platform::data_as_text(value.value().data));

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/hive.h"
#include "platform/registry/registry_value.h"
#include "platform/result/result.h"

namespace platform {

class hive_db;
class sqlite_statement;

// One named value of a key, as enumerated.
struct named_value {
    std::u16string name;  // "" for the default value
    registry_value value;
};

// An open key. Holds its own connection to the hive file, so objects are
// independent of each other; one object is used by one thread at a time.
// A key deleted by someone else while open behaves as empty: reads give
// ENOENT and writes fail with ENOENT.
class registry_key {
public:
    // Opens an existing key. `path` is below the hive's root, pieces
    // separated by backslashes (doubled, leading and trailing ones are
    // ignored); "" is the root itself.
    static result<registry_key> open(registry_hive hive, std::u16string_view path);

    // Opens the key, first creating it and every missing key above it (and
    // the hive file when it does not exist). Existing keys keep the letter
    // case they were created with.
    static result<registry_key> create(registry_hive hive, std::u16string_view path);

    // The value called `name`.
    result<registry_value> value(std::u16string_view name) const;

    // Creates or replaces the value called `name`. A replaced value keeps
    // the letter case of its name.
    result<void> set_value(std::u16string_view name, const registry_value& value) const;

    // Removes the value called `name`; ENOENT when there is none.
    result<void> delete_value(std::u16string_view name) const;

    // The names of the direct subkeys, sorted without regard to case.
    result<std::vector<std::u16string>> subkeys() const;

    // All values of the key, sorted by name without regard to case (the
    // default value, named "", first).
    result<std::vector<named_value>> values() const;

    // The path as opened, pieces joined by single backslashes.
    const std::u16string& path() const { return path_; }

private:
    registry_key(std::shared_ptr<hive_db> db, std::u16string path, std::string fold);
    result<void> check_exists() const;
    // `sql` prepared with ?1 bound to this key and ?2 to the folded `name`.
    result<sqlite_statement> value_statement(const char* sql, std::u16string_view name) const;
    sys_error missing_value(std::u16string_view name) const;

    std::shared_ptr<hive_db> db_;
    std::u16string path_;
    std::string fold_;  // the folded path the database keys on
};

// Deletes the key with all its subkeys and values, in one transaction.
// ENOENT when it does not exist; EINVAL for the root, which is never deleted.
result<void> delete_key_tree(registry_hive hive, std::u16string_view path);

}  // namespace platform

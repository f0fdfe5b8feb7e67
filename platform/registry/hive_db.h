#pragma once

// Internal to the registry store: one open hive database. Statements and
// write transactions are platform/sqlite's.

#include <memory>
#include <string_view>

#include "platform/registry/hive.h"
#include "platform/result/result.h"
#include "platform/sqlite/sqlite_db.h"

namespace platform {

class hive_db {
public:
    enum class open_mode {
        existing,
        create
    };

    // Opens the hive's database file, read-write where the file allows it.
    // `existing`: a missing file is an error with code ENOENT. `create`:
    // makes the folder and the file (user-only for the current user's
    // hive) and the tables when they are missing.
    static result<std::shared_ptr<hive_db>> open(registry_hive hive, open_mode mode);

    // False for a file that no writer has given tables yet: it holds no keys.
    bool has_tables() const { return has_tables_; }

    result<sqlite_statement> prepare(std::string_view sql) const { return db_->prepare(sql); }
    const sqlite_db& connection() const { return *db_; }

private:
    explicit hive_db(std::unique_ptr<sqlite_db> db) : db_(std::move(db)) {}
    result<void> read_version();
    result<void> create_tables();

    std::unique_ptr<sqlite_db> db_;
    bool has_tables_ = false;
};

}  // namespace platform

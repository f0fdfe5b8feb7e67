#pragma once

// Internal to the registry store: one open hive database and the small
// statement and transaction owners the key operations are built from.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/hive.h"
#include "platform/result/result.h"

namespace platform {

class hive_db;

struct sqlite_closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct sqlite_finalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

// One prepared statement. Bind, then step until it returns false.
class hive_statement {
public:
    hive_statement(std::unique_ptr<sqlite3_stmt, sqlite_finalizer> stmt, const hive_db& db)
        : stmt_(std::move(stmt)), db_(&db) {}

    hive_statement& bind(int index, std::string_view text);
    hive_statement& bind(int index, const std::vector<uint8_t>& blob);
    hive_statement& bind(int index, int64_t number);

    // True when a row is ready, false when the statement is done.
    result<bool> step();

    // Steps to the end, handing each row to `row`, then resets so the
    // statement can run again with new bindings.
    result<void> run(const std::function<void(const hive_statement&)>& row = {});

    std::string text(int column) const;
    std::vector<uint8_t> blob(int column) const;
    int64_t integer(int column) const;

private:
    std::unique_ptr<sqlite3_stmt, sqlite_finalizer> stmt_;
    const hive_db* db_;
};

class hive_db {
public:
    enum class open_mode { existing, create };

    // Opens the hive's database file, read-write where the file allows it.
    // `existing`: a missing file is an error with code ENOENT. `create`:
    // makes the folder and the file (user-only for the current user's
    // hive) and the tables when they are missing.
    static result<std::shared_ptr<hive_db>> open(registry_hive hive, open_mode mode);

    // False for a file that no writer has given tables yet: it holds no keys.
    bool has_tables() const { return has_tables_; }

    result<hive_statement> prepare(std::string_view sql) const;
    result<void> exec(const char* sql) const;

    // The last failure of this connection, naming `call` and the file.
    sys_error failure(const std::string& call) const;

private:
    hive_db(std::unique_ptr<sqlite3, sqlite_closer> db, std::string path)
        : db_(std::move(db)), path_(std::move(path)) {}
    result<void> read_version();
    result<void> create_tables();

    std::unique_ptr<sqlite3, sqlite_closer> db_;
    std::string path_;
    bool has_tables_ = false;
};

// A write transaction (BEGIN IMMEDIATE: takes the write lock at once, so two
// writers never both read and then one loses its write). Rolled back when
// destroyed before commit().
class hive_transaction {
public:
    static result<std::unique_ptr<hive_transaction>> begin(const hive_db& db);
    ~hive_transaction();

    result<void> commit();

private:
    explicit hive_transaction(const hive_db& db) : db_(db) {}

    const hive_db& db_;
    bool open_ = true;
};

}  // namespace platform

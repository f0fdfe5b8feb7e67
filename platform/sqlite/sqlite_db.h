#pragma once

// One SQLite database file: the connection, prepared statements and write
// transactions, with every failure as a sys_error that names the call and
// the file.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.h"

namespace platform {

class sqlite_db;

struct sqlite_closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct sqlite_finalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

// One prepared statement. Bind, then step until it returns false.
class sqlite_statement {
public:
    sqlite_statement(std::unique_ptr<sqlite3_stmt, sqlite_finalizer> stmt, const sqlite_db& db)
        : stmt_(std::move(stmt)), db_(&db) {}

    sqlite_statement& bind(int index, std::string_view text);
    sqlite_statement& bind(int index, const std::vector<uint8_t>& blob);
    sqlite_statement& bind(int index, int64_t number);

    // True when a row is ready, false when the statement is done.
    result<bool> step();

    // Steps to the end, handing each row to `row`, then resets so the
    // statement can run again with new bindings.
    result<void> run(const std::function<void(const sqlite_statement&)>& row = {});

    std::string text(int column) const;
    std::vector<uint8_t> blob(int column) const;
    int64_t integer(int column) const;

private:
    std::unique_ptr<sqlite3_stmt, sqlite_finalizer> stmt_;
    const sqlite_db* db_;
};

// An open database file. Used by one thread at a time.
//
// Errors carry errno-like codes where one fits, so callers can tell the
// cases apart: ENOENT (no such file, when not creating), EACCES (read-only
// file or folder), EBUSY (another connection held its lock for longer than
// the wait), ENOSPC (disk full), EUCLEAN (the file is not a database, or a
// damaged one); 0 with SQLite's own text otherwise.
class sqlite_db {
public:
    // Opens `path` with SQLite's open flags (SQLITE_OPEN_READWRITE, with
    // SQLITE_OPEN_CREATE to make a missing file). A lock held by another
    // connection or process is waited for, polling every millisecond, for
    // up to 30 seconds.
    static result<std::unique_ptr<sqlite_db>> open(const std::string& path, int flags);

    result<sqlite_statement> prepare(std::string_view sql) const;
    result<void> exec(const char* sql) const;

    // The value of `PRAGMA user_version`: the caller's format number.
    result<int64_t> user_version() const;

    // True when the file could be opened for reading only (its permissions
    // or its file system), whatever the flags asked for.
    bool read_only() const;

    // Keeps a WAL-mode file's -wal and -shm files when this connection
    // closes as the last one. A reader that may not create files in the
    // folder can open a WAL database only while they exist.
    result<void> keep_wal_files() const;

    // The last failure of this connection, naming `call` and the file.
    sys_error failure(const std::string& call) const;

    const std::string& path() const { return path_; }

private:
    sqlite_db(std::unique_ptr<sqlite3, sqlite_closer> db, std::string path)
        : db_(std::move(db)), path_(std::move(path)) {}

    std::unique_ptr<sqlite3, sqlite_closer> db_;
    std::string path_;
};

// A write transaction (BEGIN IMMEDIATE: takes the write lock at once, so two
// writers never both read and then one loses its write). Rolled back when
// destroyed before commit().
class sqlite_transaction {
public:
    static result<std::unique_ptr<sqlite_transaction>> begin(const sqlite_db& db);
    ~sqlite_transaction();

    result<void> commit();

private:
    explicit sqlite_transaction(const sqlite_db& db) : db_(db) {}

    const sqlite_db& db_;
    bool open_ = true;
};

}  // namespace platform

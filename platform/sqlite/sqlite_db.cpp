#include "platform/sqlite/sqlite_db.h"

#include <time.h>

#include <cerrno>

namespace platform {
namespace {

// How long a connection waits for another process's lock, in 1 ms polls:
// long enough to ride out another process's burst of slow writes; short
// enough that a wedged holder shows up as an error rather than a hang.
constexpr int busy_polls = 30000;

// SQLite's own busy handler backs off to 100 ms between tries. A process
// writing in a loop frees the lock only for the moment between two of its
// transactions, so a waiter that looks that seldom can starve while disks
// are slow; polling every millisecond catches those moments.
int wait_for_lock(void*, int polls_so_far) {
    if (polls_so_far >= busy_polls)
        return 0;
    const timespec one_ms{0, 1000000};
    ::nanosleep(&one_ms, nullptr);
    return 1;
}

int errno_like(int sqlite_code) {
    switch (sqlite_code) {
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return EACCES;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return EBUSY;
        case SQLITE_FULL:
            return ENOSPC;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return EUCLEAN;
        default:
            return 0;
    }
}

sys_error sqlite_failure(sqlite3* db, const std::string& call) {
    const int code = sqlite3_errcode(db);
    // The system's reason says more than SQLite's "disk I/O error": ENOSPC
    // on a full disk, EACCES or EROFS for a file that cannot be written.
    if ((code == SQLITE_CANTOPEN || code == SQLITE_IOERR) && sqlite3_system_errno(db) != 0)
        return {call, sqlite3_system_errno(db), {}};
    return {call, errno_like(code), sqlite3_errmsg(db)};
}

}  // namespace

sqlite_statement& sqlite_statement::bind(int index, std::string_view text) {
    sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

sqlite_statement& sqlite_statement::bind(int index, const std::vector<uint8_t>& blob) {
    // A zero-length blob with a null pointer would bind NULL; callers' columns are NOT NULL.
    static const uint8_t empty = 0;
    sqlite3_bind_blob(stmt_.get(), index, blob.empty() ? &empty : blob.data(), static_cast<int>(blob.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

sqlite_statement& sqlite_statement::bind(int index, int64_t number) {
    sqlite3_bind_int64(stmt_.get(), index, number);
    return *this;
}

result<bool> sqlite_statement::step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return db_->failure("sqlite3_step");
}

result<void> sqlite_statement::run(const std::function<void(const sqlite_statement&)>& row) {
    for (;;) {
        auto ready = step();
        if (!ready.ok())
            return ready.error();
        if (!ready.value())
            break;
        if (row)
            row(*this);
    }
    sqlite3_reset(stmt_.get());
    return {};
}

std::string sqlite_statement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
    return bytes ? std::string(bytes, sqlite3_column_bytes(stmt_.get(), column)) : std::string();
}

std::vector<uint8_t> sqlite_statement::blob(int column) const {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_.get(), column));
    return bytes ? std::vector<uint8_t>(bytes, bytes + sqlite3_column_bytes(stmt_.get(), column))
                 : std::vector<uint8_t>();
}

int64_t sqlite_statement::integer(int column) const {
    return sqlite3_column_int64(stmt_.get(), column);
}

result<std::unique_ptr<sqlite_db>> sqlite_db::open(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    std::unique_ptr<sqlite3, sqlite_closer> db(raw);
    if (rc != SQLITE_OK)
        return sqlite_failure(db.get(), "open(" + path + ")");
    sqlite3_extended_result_codes(db.get(), 0);
    sqlite3_busy_handler(db.get(), wait_for_lock, nullptr);
    return std::unique_ptr<sqlite_db>(new sqlite_db(std::move(db), path));
}

result<sqlite_statement> sqlite_db::prepare(std::string_view sql) const {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
        return failure("sqlite3_prepare");
    return sqlite_statement(std::unique_ptr<sqlite3_stmt, sqlite_finalizer>(raw), *this);
}

result<void> sqlite_db::exec(const char* sql) const {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure("sqlite3_exec");
    return {};
}

result<int64_t> sqlite_db::user_version() const {
    auto stmt = prepare("PRAGMA user_version");
    if (!stmt.ok())
        return stmt.error();
    auto row = stmt.value().step();
    if (!row.ok())
        return row.error();
    return row.value() ? stmt.value().integer(0) : 0;
}

bool sqlite_db::read_only() const {
    return sqlite3_db_readonly(db_.get(), "main") == 1;
}

result<void> sqlite_db::keep_wal_files() const {
    int keep = 1;
    if (sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep) != SQLITE_OK)
        return failure("sqlite3_file_control(SQLITE_FCNTL_PERSIST_WAL)");
    return {};
}

sys_error sqlite_db::failure(const std::string& call) const {
    return sqlite_failure(db_.get(), call + "(" + path_ + ")");
}

result<std::unique_ptr<sqlite_transaction>> sqlite_transaction::begin(const sqlite_db& db) {
    if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun.ok())
        return begun.error();
    return std::unique_ptr<sqlite_transaction>(new sqlite_transaction(db));
}

sqlite_transaction::~sqlite_transaction() {
    if (open_)
        (void)db_.exec("ROLLBACK");  // nothing more to do if even that fails: the connection closes next
}

result<void> sqlite_transaction::commit() {
    if (auto done = db_.exec("COMMIT"); !done.ok())
        return done.error();
    open_ = false;
    return {};
}

}  // namespace platform

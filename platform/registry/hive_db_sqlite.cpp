#include "platform/registry/hive_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include "platform/fd/unique_fd.h"

namespace platform {
namespace {

constexpr int format_version = 1;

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

constexpr const char* schema = R"sql(
CREATE TABLE keys(
  path TEXT PRIMARY KEY,
  parent TEXT NOT NULL,
  name TEXT NOT NULL
) WITHOUT ROWID;
CREATE INDEX keys_by_parent ON keys(parent);
CREATE TABLE key_values(
  key TEXT NOT NULL,
  fold TEXT NOT NULL,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, fold)
) WITHOUT ROWID;
PRAGMA user_version = 1;
)sql";

// Creates the missing folders of `path` (not its last piece) with exactly
// `mode`, whatever the umask: the machine's hive must stay readable by every
// user even when an installer runs with umask 077. Folders that exist keep
// theirs.
result<void> make_parent_folders(const std::string& path, mode_t mode) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), mode) != 0) {
            if (errno == EEXIST)
                continue;
            return last_error("mkdir(" + folder + ")");
        }
        if (::chmod(folder.c_str(), mode) != 0)
            return last_error("chmod(" + folder + ")");
    }
    return {};
}

// SQLite would create the file with its own default mode; creating it first
// gives it ours (exactly, whatever the umask), and SQLite gives its journal
// the database file's mode. A file that exists keeps its mode.
result<void> make_file(const std::string& path, mode_t mode) {
    unique_fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.valid())
        return errno == EEXIST ? result<void>{} : last_error("open(" + path + ")");
    if (::fchmod(fd.get(), mode) != 0)
        return last_error("fchmod(" + path + ")");
    return {};
}

sys_error sqlite_failure(sqlite3* db, const std::string& call) {
    const int code = sqlite3_errcode(db);
    if (code == SQLITE_CANTOPEN && sqlite3_system_errno(db) != 0)
        return {call, sqlite3_system_errno(db), {}};
    const int errno_like = code == SQLITE_READONLY || code == SQLITE_PERM ? EACCES
                           : code == SQLITE_BUSY || code == SQLITE_LOCKED ? EBUSY
                                                                           : 0;
    return {call, errno_like, sqlite3_errmsg(db)};
}

}  // namespace

hive_statement& hive_statement::bind(int index, std::string_view text) {
    sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

hive_statement& hive_statement::bind(int index, const std::vector<uint8_t>& blob) {
    // A zero-length blob with a null pointer would bind NULL; the column is NOT NULL.
    static const uint8_t empty = 0;
    sqlite3_bind_blob(stmt_.get(), index, blob.empty() ? &empty : blob.data(), static_cast<int>(blob.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

hive_statement& hive_statement::bind(int index, int64_t number) {
    sqlite3_bind_int64(stmt_.get(), index, number);
    return *this;
}

result<bool> hive_statement::step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return db_->failure("sqlite3_step");
}

result<void> hive_statement::run(const std::function<void(const hive_statement&)>& row) {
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

std::string hive_statement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
    return bytes ? std::string(bytes, sqlite3_column_bytes(stmt_.get(), column)) : std::string();
}

std::vector<uint8_t> hive_statement::blob(int column) const {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_.get(), column));
    return bytes ? std::vector<uint8_t>(bytes, bytes + sqlite3_column_bytes(stmt_.get(), column))
                 : std::vector<uint8_t>();
}

int64_t hive_statement::integer(int column) const {
    return sqlite3_column_int64(stmt_.get(), column);
}

result<std::shared_ptr<hive_db>> hive_db::open(registry_hive hive, open_mode mode) {
    const std::string path = hive_path(hive);
    const bool user_only = hive == registry_hive::current_user;
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == open_mode::create) {
        if (auto made = make_parent_folders(path, user_only ? 0700 : 0755); !made.ok())
            return made.error();
        if (auto made = make_file(path, user_only ? 0600 : 0644); !made.ok())
            return made.error();
        flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    std::unique_ptr<sqlite3, sqlite_closer> db(raw);
    if (rc != SQLITE_OK)
        return sqlite_failure(db.get(), "open(" + path + ")");
    sqlite3_extended_result_codes(db.get(), 0);
    sqlite3_busy_handler(db.get(), wait_for_lock, nullptr);

    std::shared_ptr<hive_db> hive_file(new hive_db(std::move(db), path));
    if (auto version = hive_file->read_version(); !version.ok())
        return version.error();
    if (mode == open_mode::create && !hive_file->has_tables_) {
        if (auto created = hive_file->create_tables(); !created.ok())
            return created.error();
    }
    return hive_file;
}

result<void> hive_db::read_version() {
    auto stmt = prepare("PRAGMA user_version");
    if (!stmt.ok())
        return stmt.error();
    auto row = stmt.value().step();
    if (!row.ok())
        return row.error();
    const int64_t version = row.value() ? stmt.value().integer(0) : 0;
    if (version > format_version)
        return sys_error{"open(" + path_ + ")", 0, "written by a newer version (format " + std::to_string(version) + ")"};
    has_tables_ = version == format_version;
    return {};
}

result<void> hive_db::create_tables() {
    auto transaction = hive_transaction::begin(*this);
    if (!transaction.ok())
        return transaction.error();
    // Another process may have made them while we waited for the lock.
    if (auto version = read_version(); !version.ok())
        return version.error();
    if (has_tables_)
        return {};
    if (auto made = exec(schema); !made.ok())
        return made.error();
    if (auto done = transaction.value()->commit(); !done.ok())
        return done.error();
    has_tables_ = true;
    return {};
}

result<hive_statement> hive_db::prepare(std::string_view sql) const {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
        return failure("sqlite3_prepare");
    return hive_statement(std::unique_ptr<sqlite3_stmt, sqlite_finalizer>(raw), *this);
}

result<void> hive_db::exec(const char* sql) const {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure("sqlite3_exec");
    return {};
}

sys_error hive_db::failure(const std::string& call) const {
    return sqlite_failure(db_.get(), call + "(" + path_ + ")");
}

result<std::unique_ptr<hive_transaction>> hive_transaction::begin(const hive_db& db) {
    if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun.ok())
        return begun.error();
    return std::unique_ptr<hive_transaction>(new hive_transaction(db));
}

hive_transaction::~hive_transaction() {
    if (open_)
        (void)db_.exec("ROLLBACK");  // nothing more to do if even that fails: the connection closes next
}

result<void> hive_transaction::commit() {
    if (auto done = db_.exec("COMMIT"); !done.ok())
        return done.error();
    open_ = false;
    return {};
}

}  // namespace platform

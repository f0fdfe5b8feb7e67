#include "platform/registry/hive_db.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fd/unique_fd.h"

namespace platform {
namespace {

constexpr int format_version = 1;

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

}  // namespace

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
    auto db = sqlite_db::open(path, flags);
    if (!db.ok())
        return db.error();
    std::shared_ptr<hive_db> hive_file(new hive_db(std::move(db.value())));
    if (auto version = hive_file->read_version(); !version.ok())
        return version.error();
    if (mode == open_mode::create && !hive_file->has_tables_) {
        if (auto created = hive_file->create_tables(); !created.ok())
            return created.error();
    }
    return hive_file;
}

result<void> hive_db::read_version() {
    auto version = db_->user_version();
    if (!version.ok())
        return version.error();
    if (version.value() > format_version)
        return sys_error{"open(" + db_->path() + ")", 0,
                         "written by a newer version (format " + std::to_string(version.value()) + ")"};
    has_tables_ = version.value() == format_version;
    return {};
}

result<void> hive_db::create_tables() {
    auto transaction = sqlite_transaction::begin(*db_);
    if (!transaction.ok())
        return transaction.error();
    // Another process may have made them while we waited for the lock.
    if (auto version = read_version(); !version.ok())
        return version.error();
    if (has_tables_)
        return {};
    if (auto made = db_->exec(schema); !made.ok())
        return made.error();
    if (auto done = transaction.value()->commit(); !done.ok())
        return done.error();
    has_tables_ = true;
    return {};
}

}  // namespace platform

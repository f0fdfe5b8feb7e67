/*
 * Implements the catalogue on SQLite with three tables: libraries with each library's next
 * document number, documents keyed by library and number, and versions keyed by library, number
 * and version. create lays out the schema once and marks it with user_version; open refuses any
 * other format. Reads join versions to documents, and find() and list() pass each row through
 * check_stored_version before it leaves, while rows() returns them unchecked. Each change begins a
 * write transaction first, so the number taken, the document row and its version row are committed
 * together.
 */
#include "suite/RepolinkManager/local_dms/catalogue.h"

#include <cerrno>

namespace local_dms {
namespace {

// Stored as user_version; 0 means a file with no schema yet, and any other value but this one is
// refused.
constexpr int64_t format_version = 1;
// A library's first document gets number 1000; later ones count up from the stored next_number.
constexpr int64_t first_number = 1000;

// `related` is the full id of the version a document was made from, "" for none.
constexpr const char* schema = R"sql(
CREATE TABLE libraries(
  name TEXT PRIMARY KEY,
  next_number INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE documents(
  library TEXT NOT NULL REFERENCES libraries(name),
  number INTEGER NOT NULL,
  customer TEXT NOT NULL,
  related TEXT NOT NULL,
  PRIMARY KEY(library, number)
) WITHOUT ROWID;
CREATE TABLE versions(
  library TEXT NOT NULL,
  number INTEGER NOT NULL,
  version INTEGER NOT NULL,
  name TEXT NOT NULL,
  extension TEXT NOT NULL,
  folder TEXT NOT NULL,
  author TEXT NOT NULL,
  created TEXT NOT NULL,
  size INTEGER NOT NULL,
  sha256 TEXT NOT NULL,
  PRIMARY KEY(library, number, version),
  FOREIGN KEY(library, number) REFERENCES documents(library, number)
) WITHOUT ROWID;
PRAGMA user_version = 1;
)sql";

// read_version reads by position, so this column list and its indexes must change together; the
// trailing space lets a WHERE clause be appended.
constexpr const char* version_columns =
    "SELECT v.library, v.number, v.version, v.name, v.extension, v.folder, d.customer, v.author, v.created, "
    "d.related, v.size, v.sha256 FROM versions v JOIN documents d ON d.library = v.library AND d.number = v.number ";

document_version read_version(const platform::sqlite_statement& row) {
    // Positions 0 to 2 form the document id; customer and related come from documents, the rest
    // from versions.
    return {{row.text(0), row.integer(1), row.integer(2)},
            row.text(3),
            row.text(4),
            row.text(5),
            row.text(6),
            row.text(7),
            row.text(8),
            row.text(9),
            row.integer(10),
            row.text(11)};
}

// Builds a not_found error carrying both the detailed text and the text to show.
store_error not_found(std::string text, std::string shown) {
    return {failure_kind::not_found, std::move(text), std::move(shown)};
}

}  // namespace

store_result<void> catalogue::create(const std::string& file) {
    // SQLITE_OPEN_CREATE makes the file when it is missing; an existing file is opened as it is.
    auto db = platform::sqlite_db::open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db.ok())
        return from_sys(db.error());
    if (auto kept = db.value()->keep_wal_files(); !kept.ok())
        return from_sys(kept.error());
    // Readers then never block the writer, and the mode stays with the file.
    if (auto wal = db.value()->exec("PRAGMA journal_mode=WAL"); !wal.ok())
        return from_sys(wal.error());
    auto transaction = platform::sqlite_transaction::begin(*db.value());
    if (!transaction.ok())
        return from_sys(transaction.error());
    // Read under the write lock: another process may have made the tables meanwhile.
    auto version = db.value()->user_version();
    if (!version.ok())
        return from_sys(version.error());
    // Already laid out, earlier or by another process: the function returns without commit, and
    // the data stays.
    if (version.value() == format_version)
        return {};
    // Any other nonzero value is a different format, and nothing is written over it.
    if (version.value() != 0)
        return store_error{failure_kind::corrupt, file + ": not a document catalogue of this version (format " +
                                                      std::to_string(version.value()) + ")"};
    // The schema script sets user_version itself within this transaction, so the commit writes the
    // tables and the mark together.
    if (auto made = db.value()->exec(schema); !made.ok())
        return from_sys(made.error());
    if (auto done = transaction.value()->commit(); !done.ok())
        return from_sys(done.error());
    return {};
}

store_result<std::unique_ptr<catalogue>> catalogue::open(const std::string& file) {
    // No create flag: a missing file fails here instead of becoming an empty catalogue.
    auto db = platform::sqlite_db::open(file, SQLITE_OPEN_READWRITE);
    if (!db.ok())
        return from_sys(db.error());
    // Users who may only read the store can open it only while these files exist.
    if (!db.value()->read_only()) {
        if (auto kept = db.value()->keep_wal_files(); !kept.ok())
            return from_sys(kept.error());
    }
    // A committed change must survive a power cut, not only a killed process.
    if (auto synced = db.value()->exec("PRAGMA synchronous=FULL"); !synced.ok())
        return from_sys(synced.error());
    auto version = db.value()->user_version();
    // EACCES on a read-only handle is the case of the missing -wal and -shm files, which gets its
    // own message saying how they come back.
    if (!version.ok() && version.error().code == EACCES && db.value()->read_only())
        return store_error{failure_kind::access_denied,
                           file +
                               ": a reader who may not write the store needs its catalogue.db-wal and "
                               "catalogue.db-shm, which are missing; they stay once a user who may write "
                               "it opens it again (zdms list)"};
    if (!version.ok())
        return from_sys(version.error());
    // This covers 0 too: an empty or foreign SQLite file is reported as corrupt.
    if (version.value() != format_version)
        return store_error{failure_kind::corrupt,
                           file + ": not a document catalogue (format " + std::to_string(version.value()) + ")"};
    // The constructor is private, so the pointer is built with new here.
    return std::unique_ptr<catalogue>(new catalogue(std::move(db.value())));
}

store_result<void> catalogue::check_library(const std::string& library) const {
    // Only whether a row exists matters; the library's counter is not read.
    auto stmt = db_->prepare("SELECT 1 FROM libraries WHERE name = ?1");
    if (!stmt.ok())
        return from_sys(stmt.error());
    auto found = stmt.value().bind(1, library).step();
    if (!found.ok())
        return from_sys(found.error());
    if (!found.value())
        return not_found("no library \"" + library + "\"", "there is no library " + library);
    return {};
}

store_result<document_version> catalogue::find(const document_id& id) const {
    // ?3 = 0 matches every version, and ORDER BY version DESC LIMIT 1 then takes the latest; a
    // nonzero version matches only itself. Example: version 0 of a document with versions 1 to 3
    // finds version 3.
    auto stmt = db_->prepare(std::string(version_columns) +
                             "WHERE v.library = ?1 AND v.number = ?2 AND (?3 = 0 OR v.version = ?3) "
                             "ORDER BY v.version DESC LIMIT 1");
    if (!stmt.ok())
        return from_sys(stmt.error());
    auto found = stmt.value().bind(1, id.library).bind(2, id.number).bind(3, id.version).step();
    if (!found.ok())
        return from_sys(found.error());
    if (found.value()) {
        document_version version = read_version(stmt.value());
        // A row that check_stored_version refuses comes back as its error, never as a version.
        if (auto checked = check_stored_version(version); !checked.ok())
            return checked.error();
        return version;
    }
    // When no row is found, an unknown library is told apart from an unknown document in a known
    // library.
    if (auto library = check_library(id.library); !library.ok())
        return library.error();
    return not_found(std::string(id.version == 0 ? "no document " : "no document version ") + id.text(),
                     "there is no document " + id.text());
}

store_result<std::vector<document_version>> catalogue::list(const std::string& library) const {
    auto versions = rows(library);
    if (!versions.ok())
        return versions.error();
    for (const document_version& version : versions.value()) {
        // The first refused row fails the whole list; rows() is the way to see every row.
        if (auto checked = check_stored_version(version); !checked.ok())
            return checked.error();
    }
    return versions;
}

store_result<std::vector<document_version>> catalogue::rows(const std::string& library) const {
    // An empty name stands for all libraries, so it is not checked.
    if (!library.empty()) {
        if (auto known = check_library(library); !known.ok())
            return known.error();
    }
    auto stmt = db_->prepare(std::string(version_columns) +
                             "WHERE ?1 = '' OR v.library = ?1 ORDER BY v.library, v.number, v.version");
    if (!stmt.ok())
        return from_sys(stmt.error());
    std::vector<document_version> versions;
    auto done = stmt.value().bind(1, library).run([&](const platform::sqlite_statement& row) {
        versions.push_back(read_version(row));
    });
    if (!done.ok())
        return from_sys(done.error());
    return versions;
}

store_result<int64_t> catalogue::next_number(const std::string& library, bool create_library) {
    if (create_library) {
        // INSERT OR IGNORE leaves an existing library and its counter untouched.
        auto add = db_->prepare("INSERT OR IGNORE INTO libraries(name, next_number) VALUES(?1, ?2)");
        if (!add.ok())
            return from_sys(add.error());
        if (auto added = add.value().bind(1, library).bind(2, first_number).run(); !added.ok())
            return from_sys(added.error());
    }
    // Takes and advances the counter in one statement; RETURNING next_number - 1 gives the value
    // before the increment. Example: with next_number 1000, the document gets 1000 and the counter
    // becomes 1001.
    auto take =
        db_->prepare("UPDATE libraries SET next_number = next_number + 1 WHERE name = ?1 RETURNING next_number - 1");
    if (!take.ok())
        return from_sys(take.error());
    auto taken = take.value().bind(1, library).step();
    if (!taken.ok())
        return from_sys(taken.error());
    // No row was updated: the library is missing and create_library was false.
    if (!taken.value())
        return not_found("no library \"" + library + "\"", "there is no library " + library);
    return take.value().integer(0);
}

store_result<void> catalogue::insert_version(const document_id& id, const version_fields& fields) {
    auto stmt = db_->prepare(
        "INSERT INTO versions(library, number, version, name, extension, folder, author, created, size, sha256) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!stmt.ok())
        return from_sys(stmt.error());
    // A second row with the same library, number and version is refused by the primary key and
    // comes back as a system error.
    auto done = stmt.value()
                    .bind(1, id.library)
                    .bind(2, id.number)
                    .bind(3, id.version)
                    .bind(4, fields.name.name)
                    .bind(5, fields.name.extension)
                    .bind(6, fields.folder)
                    .bind(7, fields.author)
                    .bind(8, fields.created)
                    .bind(9, fields.size)
                    .bind(10, fields.sha256)
                    .run();
    if (!done.ok())
        return from_sys(done.error());
    return {};
}

store_result<document_id> catalogue::add_document(const std::string& library, bool create_library,
                                                  const std::string& customer,
                                                  const std::optional<document_id>& related,
                                                  const version_fields& fields) {
    // Begun first, so the lookup of related, taking the number and both inserts fall in one
    // transaction; every early return comes before commit.
    auto transaction = platform::sqlite_transaction::begin(*db_);
    if (!transaction.ok())
        return from_sys(transaction.error());
    std::string related_id;
    if (related) {
        auto target = find(*related);
        if (!target.ok())
            return target.error();
        // Stored as the id of the version actually found, so a related id with no version records
        // the latest version's full id.
        related_id = target.value().id.text();
    }
    auto number = next_number(library, create_library);
    if (!number.ok())
        return number.error();
    // Every new document starts at version 1.
    const document_id id{library, number.value(), 1};
    auto stmt = db_->prepare("INSERT INTO documents(library, number, customer, related) VALUES(?1, ?2, ?3, ?4)");
    if (!stmt.ok())
        return from_sys(stmt.error());
    if (auto done = stmt.value().bind(1, library).bind(2, id.number).bind(3, customer).bind(4, related_id).run();
        !done.ok())
        return from_sys(done.error());
    if (auto inserted = insert_version(id, fields); !inserted.ok())
        return inserted.error();
    if (auto done = transaction.value()->commit(); !done.ok())
        return from_sys(done.error());
    return id;
}

store_result<document_id> catalogue::add_version(const document_id& document, const version_fields& fields) {
    auto transaction = platform::sqlite_transaction::begin(*db_);
    if (!transaction.ok())
        return from_sys(transaction.error());
    // The version named must exist too, though the new one follows the latest.
    if (auto named = find(document); !named.ok())
        return named.error();
    // Version 0 asks find for the latest; the new version is one past it, whichever version
    // document named. Example: naming version 2 of a document with versions 1 to 5 makes version
    // 6.
    auto latest = find({document.library, document.number, 0});
    if (!latest.ok())
        return latest.error();
    const document_id id{document.library, document.number, latest.value().id.version + 1};
    version_fields filed = fields;
    // A new version with no folder is filed where the latest version is.
    if (filed.folder.empty())
        filed.folder = latest.value().folder;
    if (auto inserted = insert_version(id, filed); !inserted.ok())
        return inserted.error();
    if (auto done = transaction.value()->commit(); !done.ok())
        return from_sys(done.error());
    return id;
}

store_result<std::set<std::string>> catalogue::used_contents() const {
    // DISTINCT because several versions can share one content file; the set holds each hash once.
    auto stmt = db_->prepare("SELECT DISTINCT sha256 FROM versions");
    if (!stmt.ok())
        return from_sys(stmt.error());
    std::set<std::string> used;
    auto done = stmt.value().run([&](const platform::sqlite_statement& row) { used.insert(row.text(0)); });
    if (!done.ok())
        return from_sys(done.error());
    return used;
}

store_result<std::vector<std::string>> catalogue::integrity_problems() const {
    // quick_check gives a single row "ok" when it finds nothing; otherwise each row is one
    // problem, and those are collected here.
    auto stmt = db_->prepare("PRAGMA quick_check");
    if (!stmt.ok())
        return from_sys(stmt.error());
    std::vector<std::string> problems;
    auto done = stmt.value().run([&](const platform::sqlite_statement& row) {
        if (row.text(0) != "ok")
            problems.push_back(row.text(0));
    });
    if (!done.ok())
        return from_sys(done.error());
    return problems;
}

}  // namespace local_dms

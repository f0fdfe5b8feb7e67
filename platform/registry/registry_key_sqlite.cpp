/*
 * Implements registry_key and delete_key_tree over a hive's SQLite database. Paths are normalized
 * by splitting and rejoining, then folded to upper case. The fold is what rows key on: a keys
 * table of (path, parent, name), and a key_values table keyed by (key, fold) that also keeps each
 * name as written. Each registry_key holds the hive_db it was opened with and its path's fold, and
 * rechecks that its row still exists before every enumeration or write. Writes that touch several
 * rows run between sqlite_transaction::begin and commit.
 */
#include "platform/registry/registry.h"

#include <algorithm>
#include <cerrno>

#include "platform/registry/hive_db.h"
#include "platform/registry/key_names.h"
#include "platform/text/utf.h"

namespace platform {
namespace {

namespace names = registry_names;

// Joins with single backslashes: {"Software", "Zentrik"} gives "Software\Zentrik", and no pieces
// give "", the root.
std::u16string join(const std::vector<std::u16string>& pieces) {
    std::u16string path;
    for (const std::u16string& piece : pieces) {
        if (!path.empty())
            path += u'\\';
        path += piece;
    }
    return path;
}

// ENOENT with no detail, so sys_error::text() ends in the system's message for it.
sys_error missing(std::string what) {
    return {std::move(what), ENOENT, {}};
}

// Whether the key with folded path `fold` exists; the root always does.
result<bool> key_exists(const hive_db& db, const std::string& fold) {
    // The root is never inserted as a row (create adds only the named pieces), so it cannot be
    // looked up.
    if (fold.empty())
        return true;
    auto stmt = db.prepare("SELECT 1 FROM keys WHERE path = ?1");
    if (!stmt.ok())
        return stmt.error();
    return stmt.value().bind(1, fold).step();
}

}  // namespace

registry_key::registry_key(std::shared_ptr<hive_db> db, std::u16string path, std::string fold)
    : db_(std::move(db)), path_(std::move(path)), fold_(std::move(fold)) {}

result<registry_key> registry_key::open(registry_hive hive, std::u16string_view path) {
    // Splitting and rejoining first makes "A\\B\" and "A\B" give the same path_ and the same fold.
    std::u16string joined = join(names::split_path(path));
    auto db = hive_db::open(hive, hive_db::open_mode::existing);
    if (!db.ok())
        return db.error();
    // A hive without its tables holds no keys, so every path in it, even the root, is reported
    // missing.
    if (!db.value()->has_tables())
        return missing("open key " + key_display_name(hive, joined));
    std::string fold = names::fold_key(joined);
    auto exists = key_exists(*db.value(), fold);
    if (!exists.ok())
        return exists.error();
    if (!exists.value())
        return missing("open key " + key_display_name(hive, joined));
    return registry_key(std::move(db.value()), std::move(joined), std::move(fold));
}

result<registry_key> registry_key::create(registry_hive hive, std::u16string_view path) {
    const std::vector<std::u16string> pieces = names::split_path(path);
    std::u16string joined = join(pieces);
    std::string fold = names::fold_key(joined);
    auto db = hive_db::open(hive, hive_db::open_mode::create);
    if (!db.ok())
        return db.error();
    auto exists = key_exists(*db.value(), fold);
    if (!exists.ok())
        return exists.error();
    if (exists.value())  // the common case takes no write lock
        return registry_key(std::move(db.value()), std::move(joined), std::move(fold));

    // Every prefix of the path is inserted, so missing parents appear along with the key; INSERT
    // OR IGNORE leaves rows already there, and their letter case, untouched.
    auto transaction = sqlite_transaction::begin(db.value()->connection());
    if (!transaction.ok())
        return transaction.error();
    auto insert = db.value()->prepare("INSERT OR IGNORE INTO keys(path, parent, name) VALUES(?1, ?2, ?3)");
    if (!insert.ok())
        return insert.error();
    std::u16string prefix;
    for (const std::u16string& piece : pieces) {
        // The parent is folded before the piece is added: for "Software\Zentrik" the rows are
        // (SOFTWARE, "", Software) and (SOFTWARE\ZENTRIK, SOFTWARE, Zentrik), the first with the
        // root's empty fold as parent.
        const std::string parent = names::fold_key(prefix);
        prefix += prefix.empty() ? piece : u"\\" + piece;
        insert.value().bind(1, names::fold_key(prefix)).bind(2, parent).bind(3, to_utf8(piece));
        if (auto done = insert.value().run(); !done.ok())
            return done.error();
    }
    if (auto done = transaction.value()->commit(); !done.ok())
        return done.error();
    return registry_key(std::move(db.value()), std::move(joined), std::move(fold));
}

// Catches a key deleted through another connection after this object was opened, turning it into
// ENOENT as registry.h promises.
result<void> registry_key::check_exists() const {
    auto exists = key_exists(*db_, fold_);
    if (!exists.ok())
        return exists.error();
    if (!exists.value())
        return missing("key " + to_utf8(path_) + " was deleted");
    return {};
}

result<sqlite_statement> registry_key::value_statement(const char* sql, std::u16string_view name) const {
    auto stmt = db_->prepare(sql);
    if (stmt.ok())
        stmt.value().bind(1, fold_).bind(2, names::fold_key(name));
    return stmt;
}

sys_error registry_key::missing_value(std::u16string_view name) const {
    return missing("value " + to_utf8(name) + " of " + to_utf8(path_));
}

result<registry_value> registry_key::value(std::u16string_view name) const {
    // The name is matched by its fold, so "installpath" finds a value stored as "InstallPath".
    auto stmt = value_statement("SELECT type, data FROM key_values WHERE key = ?1 AND fold = ?2", name);
    if (!stmt.ok())
        return stmt.error();
    auto row = stmt.value().step();
    if (!row.ok())
        return row.error();
    if (!row.value())
        return missing_value(name);
    return registry_value{static_cast<uint32_t>(stmt.value().integer(0)), stmt.value().blob(1)};
}

result<void> registry_key::set_value(std::u16string_view name, const registry_value& value) const {
    auto transaction = sqlite_transaction::begin(db_->connection());
    if (!transaction.ok())
        return transaction.error();
    // The check runs inside the transaction, so it and the insert are committed as one.
    if (auto exists = check_exists(); !exists.ok())
        return exists.error();
    // On a (key, fold) conflict only type and data change; the stored name keeps the case of its
    // first write.
    auto stmt = db_->prepare(
        "INSERT INTO key_values(key, fold, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (!stmt.ok())
        return stmt.error();
    stmt.value()
        .bind(1, fold_)
        .bind(2, names::fold_key(name))
        .bind(3, to_utf8(name))
        .bind(4, static_cast<int64_t>(value.type))
        .bind(5, value.data);
    if (auto done = stmt.value().run(); !done.ok())
        return done.error();
    return transaction.value()->commit();
}

result<void> registry_key::delete_value(std::u16string_view name) const {
    // RETURNING 1 yields a row for each deleted value, and the callback notes it; no row means
    // there was nothing to delete.
    auto stmt = value_statement("DELETE FROM key_values WHERE key = ?1 AND fold = ?2 RETURNING 1", name);
    if (!stmt.ok())
        return stmt.error();
    bool deleted = false;
    if (auto done = stmt.value().run([&](const sqlite_statement&) { deleted = true; }); !done.ok())
        return done.error();
    if (!deleted)
        return missing_value(name);
    return {};
}

result<std::vector<std::u16string>> registry_key::subkeys() const {
    if (auto exists = check_exists(); !exists.ok())
        return exists.error();
    // The key's own fold is the parent of its direct subkeys, so the root lists the rows whose
    // parent is "".
    auto stmt = db_->prepare("SELECT name FROM keys WHERE parent = ?1");
    if (!stmt.ok())
        return stmt.error();
    std::vector<std::u16string> found;
    auto done =
        stmt.value().bind(1, fold_).run([&](const sqlite_statement& row) { found.push_back(to_utf16(row.text(0))); });
    if (!done.ok())
        return done.error();
    // Sorted here, not in SQL, because the order is that of fold_less on the UTF-16 names.
    std::stable_sort(found.begin(), found.end(), names::fold_less);
    return found;
}

result<std::vector<named_value>> registry_key::values() const {
    if (auto exists = check_exists(); !exists.ok())
        return exists.error();
    auto stmt = db_->prepare("SELECT name, type, data FROM key_values WHERE key = ?1");
    if (!stmt.ok())
        return stmt.error();
    std::vector<named_value> found;
    auto done = stmt.value().bind(1, fold_).run([&](const sqlite_statement& row) {
        found.push_back({to_utf16(row.text(0)), {static_cast<uint32_t>(row.integer(1)), row.blob(2)}});
    });
    if (!done.ok())
        return done.error();
    // "" is less than any other name, so the default value comes first.
    std::stable_sort(found.begin(), found.end(),
                     [](const named_value& a, const named_value& b) { return names::fold_less(a.name, b.name); });
    return found;
}

result<void> delete_key_tree(registry_hive hive, std::u16string_view path) {
    const std::u16string joined = join(names::split_path(path));
    // The root is refused before the hive is even opened.
    if (joined.empty())
        return sys_error{"delete key " + key_display_name(hive, joined), EINVAL,
                         "the root of a hive cannot be deleted"};
    auto db = hive_db::open(hive, hive_db::open_mode::existing);
    if (!db.ok())
        return db.error();
    if (!db.value()->has_tables())
        return missing("delete key " + key_display_name(hive, joined));
    const std::string fold = names::fold_key(joined);

    auto transaction = sqlite_transaction::begin(db.value()->connection());
    if (!transaction.ok())
        return transaction.error();
    auto exists = key_exists(*db.value(), fold);
    if (!exists.ok())
        return exists.error();
    if (!exists.value())
        return missing("delete key " + key_display_name(hive, joined));
    // Descendants are exactly the paths in [fold + "\", fold + "]"): ']' follows '\'.
    for (const char* sql : {"DELETE FROM keys WHERE path = ?1 OR (path >= ?2 AND path < ?3)",
                            "DELETE FROM key_values WHERE key = ?1 OR (key >= ?2 AND key < ?3)"}) {
        auto stmt = db.value()->prepare(sql);
        if (!stmt.ok())
            return stmt.error();
        // For fold "A\B" the range is ["A\B\", "A\B]"): "A\B\C" falls inside, while "A\BC" falls
        // below it because 'C' sorts before '\'.
        stmt.value().bind(1, fold).bind(2, fold + "\\").bind(3, fold + "]");
        if (auto done = stmt.value().run(); !done.ok())
            return done.error();
    }
    return transaction.value()->commit();
}

}  // namespace platform

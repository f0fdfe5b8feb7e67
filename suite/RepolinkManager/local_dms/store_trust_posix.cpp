/*
 * Decides whether a store may be opened, from file ownership and modes, then from a TrustedStores
 * list read through the registry layer. check_store_trust examines the folder, catalogue.db and
 * content/ in turn and stops at the first doubt; only then is the list read, and a listed folder
 * is passed despite the doubt.
 */
#include "suite/RepolinkManager/local_dms/store_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/filesystem/filesystem.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace local_dms {
namespace {

constexpr char16_t settings_key[] = u"Software\\Zentrik\\PDF\\V1";
constexpr char16_t trusted_value[] = u"TrustedStores";

// Why `path` (`what` in the message) could have been changed by another
// user, or nothing when it could not (or is not there yet).
std::optional<std::string> doubt_about(const std::string& path, const std::string& what) {
    struct stat st {};
    // stat follows links. A missing part raises no doubt, as in a store still being made; any
    // other failure is a doubt.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? std::nullopt : std::optional(what + " cannot be examined");
    // The owner must be the effective user or root; group write is not examined.
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return what + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if (st.st_mode & S_IWOTH)
        return what + " is writable by every user";
    return std::nullopt;
}

// The machine's list, else the user's, as on every setting of the key.
std::vector<std::string> trusted_stores() {
    std::vector<std::string> stores;
    // The machine's hive is read first; the first hive whose value reads ends the search, even
    // when its list is empty.
    for (const auto hive : {platform::registry_hive::local_machine, platform::registry_hive::current_user}) {
        const auto key = platform::registry_key::open(hive, settings_key);
        // A key that fails to open passes its error on as the value's, so either failure moves on
        // to the next hive.
        const auto value = key.ok() ? key.value().value(trusted_value) : key.error();
        if (!value.ok())
            continue;
        for (const std::u16string& text : platform::data_as_texts(value.value().data))
            stores.push_back(platform::to_utf8(text));
        break;
    }
    return stores;
}

bool listed_as_trusted(const std::string& folder) {
    const auto resolved = platform::resolved_path(folder);
    if (!resolved.ok())
        return false;
    for (const std::string& entry : trusted_stores()) {
        // Empty or relative entries are skipped.
        if (entry.empty() || entry.front() != '/')
            continue;
        // Both sides are resolved so that a link and its target compare equal; an entry that
        // cannot be resolved is skipped.
        const auto listed = platform::resolved_path(entry);
        if (listed.ok() && listed.value() == resolved.value())
            return true;
    }
    return false;
}

}  // namespace

store_result<void> check_store_trust(const std::string& folder) {
    std::optional<std::string> doubt = doubt_about(folder, "the folder");
    if (!doubt)
        doubt = doubt_about(folder + "/catalogue.db", "catalogue.db");
    if (!doubt)
        doubt = doubt_about(folder + "/content", "content/");
    if (!doubt || listed_as_trusted(folder))
        return {};
    return store_error{failure_kind::access_denied,
                       "refused the store " + folder + ": " + *doubt +
                           "; a store must belong to you or to root and not be writable by others, or be listed "
                           "in TrustedStores (REG_MULTI_SZ under HKCU\\Software\\Zentrik\\PDF\\V1)"};
}

}  // namespace local_dms

/*
 * Creates, opens and adds to a store folder. init and open check the folder's layout and then
 * check_store_trust before the catalogue is created or opened, and open tells a missing store
 * (not_found) from a damaged one (corrupt). An add first validates the request and looks up what
 * it names, then place_content takes a hold on the content folder and writes the content file, and
 * only then does the catalogue record the row. named_here adds the store folder to the person's
 * text of a catalogue's not_found errors.
 */
#include "suite/RepolinkManager/local_dms/store.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "suite/RepolinkManager/local_dms/content_files.h"
#include "suite/RepolinkManager/local_dms/store_trust.h"
#include "suite/RepolinkManager/local_dms/unused_content.h"
#include "suite/RepolinkManager/local_dms/version_stamp.h"

namespace local_dms {
namespace {

// Never writable by others, whatever the umask: such a store would be refused.
store_result<void> make_folder(const std::string& path) {
    // A failure to make the parents is left for mkdir to report, with its errno.
    std::error_code ignored;  // the mkdir below says what matters
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // The umask can only clear bits of 0775, so others never get write. EEXIST is accepted so that
    // init on an existing store keeps its data.
    if (::mkdir(path.c_str(), 0775) != 0 && errno != EEXIST)
        return from_sys(platform::last_error("mkdir(" + path + ")"));
    return {};
}

// The kind is not_found; `why` goes into the text for logs, `shown` is what the person reads.
store_error not_a_store(const std::string& folder, const std::string& why, const std::string& shown) {
    return {failure_kind::not_found, "no document store at " + folder + " (" + why + ")", shown};
}

}  // namespace

// The trust check comes after both folders exist and before the catalogue is created. A
// catalogue.db not yet made raises no doubt there.
store_result<void> store::init(const std::string& folder) {
    if (auto made = make_folder(folder); !made.ok())
        return made.error();
    if (auto made = make_folder(folder + "/content"); !made.ok())
        return made.error();
    if (auto trusted = check_store_trust(folder); !trusted.ok())
        return trusted.error();
    return catalogue::create(folder + "/catalogue.db");
}

store_result<store> store::open(const std::string& folder) {
    struct stat st {};
    // A missing folder (ENOENT, or a path part that is not a folder) is not_found; any other stat
    // failure maps from its errno.
    if (::stat(folder.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR
                   ? not_a_store(folder, "no such folder", "the store folder " + folder + " does not exist")
                   : from_sys(platform::last_error("stat(" + folder + ")"));
    // One message for the person serves both "not a folder" and "no catalogue.db".
    const std::string no_store = "the folder " + folder + " holds no document store";
    if (!S_ISDIR(st.st_mode))
        return not_a_store(folder, "not a folder", no_store);
    const std::string file = folder + "/catalogue.db";
    if (::stat(file.c_str(), &st) != 0)
        return errno == ENOENT ? not_a_store(folder, "no catalogue.db", no_store)
                               : from_sys(platform::last_error("stat(" + file + ")"));
    // SQLite would wait for ever on a FIFO there.
    if (!S_ISREG(st.st_mode))
        return store_error{failure_kind::corrupt, file + " is not a regular file"};
    // Past this point a catalogue exists, so a missing content folder means damage, not a missing
    // store.
    if (::stat((folder + "/content").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return store_error{failure_kind::corrupt, folder + "/content is missing"};
    // Checked only once the layout is known, and before SQLite is given the catalogue.
    if (auto trusted = check_store_trust(folder); !trusted.ok())
        return trusted.error();
    auto records = catalogue::open(file);
    if (!records.ok())
        return records.error();
    return store(folder, std::move(records.value()));
}

store_result<document_version> store::find(const document_id& id) const {
    auto found = catalogue_->find(id);
    if (!found.ok())
        return named_here(found.error());
    return found;
}

store_result<std::vector<document_version>> store::list(const std::string& library) const {
    auto listed = catalogue_->list(library);
    if (!listed.ok())
        return named_here(listed.error());
    return listed;
}

// The catalogue says what it has not got; the person also learns where it was looked for.
store_error store::named_here(store_error error) const {
    // Only not_found errors that carry text for the person are extended, so "no such document"
    // becomes "no such document in the store /srv/dms".
    if (error.kind == failure_kind::not_found && !error.shown.empty())
        error.shown += " in the store " + folder_;
    return error;
}

store_result<void> store::check_upload(const upload& content) const {
    // A read-only store is refused before the name is looked at.
    if (catalogue_->read_only())
        return store_error{failure_kind::access_denied,
                           "the store " + folder_ + " is read-only for you (its permissions or its disk)"};
    if (auto named = check_document_name(content.name); !named.ok())
        return named;
    return check_document_text("folder", content.folder);
}

store_result<store::placed_content> store::place_content(const upload& content) const {
    // The hold is taken before the file is written, so the sweep of unused content, which runs
    // only while the folder is held alone, cannot remove the new file before its row is in.
    auto hold = hold_content_for_upload(content_folder(), *catalogue_);
    if (!hold.ok())
        return hold.error();
    auto stored = store_content(content_folder(), content.file);
    if (!stored.ok())
        return stored.error();
    // Size and hash come from the content as written; the hold moves into the result so the caller
    // keeps it.
    return placed_content{version_fields{content.name, content.folder, current_author(), utc_now(), stored.value().size,
                                         stored.value().sha256},
                          std::move(hold.value())};
}

store_result<document_id> store::add_document(const std::string& library, const upload& content,
                                              const std::string& customer, const std::optional<document_id>& related,
                                              bool create_library) {
    if (!valid_library_name(library))
        return store_error{failure_kind::invalid_argument, "not a library name: \"" + library + "\""};
    if (auto checked = check_upload(content); !checked.ok())
        return checked.error();
    if (auto checked = check_document_text("customer", customer); !checked.ok())
        return checked.error();
    // Looked at before the content is written, so a request that must fail
    // leaves nothing behind; the catalogue looks again inside its transaction.
    if (related) {
        // A related document must exist; when it is set, the library is not checked here.
        if (auto target = find(*related); !target.ok())
            return target.error();
    } else if (!create_library) {
        if (auto known = catalogue_->check_library(library); !known.ok())
            return named_here(known.error());
    }
    // `placed` keeps its content from being swept until the row is in.
    auto placed = place_content(content);
    if (!placed.ok())
        return placed.error();
    // `placed`, and its hold, lives until the function returns, after the row is committed or
    // refused; refused content stays in the folder, no row uses it.
    auto added = catalogue_->add_document(library, create_library, customer, related, placed.value().fields);
    if (!added.ok())
        return named_here(added.error());
    return added;
}

store_result<document_id> store::add_version(const document_id& document, const upload& content) {
    if (auto checked = check_upload(content); !checked.ok())
        return checked.error();
    // The target is found before any content is written.
    if (auto target = find(document); !target.ok())
        return target.error();
    auto placed = place_content(content);
    if (!placed.ok())
        return placed.error();
    return catalogue_->add_version(document, placed.value().fields);
}

store_result<void> store::copy_content(const document_version& version, int fd, const std::string& fd_name) const {
    // A content file is named by its SHA-256; copy_verified is given the recorded hash and size to
    // check against.
    return copy_verified(content_folder() + "/" + version.sha256, {version.sha256, version.size}, fd, fd_name);
}

}  // namespace local_dms

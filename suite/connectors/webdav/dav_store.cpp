/*
 * Keeps a document store on a WebDAV server. Each library is a collection, each document a
 * numbered collection inside it (from 1000 on), and each version a numbered collection inside that
 * (from 1), holding one file and dead properties. A writer claims a number by MKCOL, uploads to a
 * dot-named temporary file, MOVEs it into place, then PROPPATCHes the properties together with
 * complete = 1; readers treat versions without that mark as absent. Reads go through listing, a
 * PROPFIND for the store's own properties, and walk drives list and check over libraries,
 * documents and versions in ascending order. sweep_unfinished removes stale unfinished versions,
 * at most once per library for each store object.
 */
#include "suite/connectors/webdav/dav_store.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/fd/unique_fd.h"
#include "platform/sha256/sha256.h"
#include "suite/RepolinkManager/local_dms/version_stamp.h"
#include "suite/connectors/webdav/http_date.h"

namespace webdav {
namespace {

using local_dms::document_id;
using local_dms::document_version;

// Document numbers start at 1000 and versions at 1; take_next never hands out anything below
// these.
constexpr int64_t first_number = 1000;
constexpr int64_t first_version = 1;
constexpr int max_taken_in_a_row = 10000;  // MKCOLs lost to others before giving up
// Ten minutes: an unfinished version whose last change is at least 600 seconds old by the server's
// clock is taken as abandoned.
constexpr time_t unfinished_grace_seconds = 10 * 60;
// Temporary upload names start with a dot, and complete_version skips dot names, so a half-written
// upload is never taken for the version's file.
constexpr char upload_prefix[] = ".upload-";

// The dead properties of a version collection, in the order they are written.
const std::vector<std::string>& version_property_names() {
    static const std::vector<std::string> names = {"complete", "customer", "author", "folder",
                                                   "related",  "created",  "sha256"};
    return names;
}

// The dead property of a library collection: the server's time of the
// last sweep for unfinished versions.
constexpr char swept_property[] = "swept";

// Every dead property a listing asks for.
const std::vector<std::string>& dms_property_names() {
    // Built once, on first use: the seven version names followed by swept, eight names in all.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = version_property_names();
        all.push_back(swept_property);
        return all;
    }();
    return names;
}

// Maps a local_dms store error onto the dav_failure of the same name. failed, or any kind not
// listed, becomes dav_failure::failed, and the text is kept unchanged.
dav_error from_store(const local_dms::store_error& error) {
    using local_dms::failure_kind;
    switch (error.kind) {
        case failure_kind::not_found:
            return {dav_failure::not_found, error.text};
        case failure_kind::invalid_argument:
            return {dav_failure::invalid_argument, error.text};
        case failure_kind::name_too_long:
            return {dav_failure::name_too_long, error.text};
        case failure_kind::corrupt:
            return {dav_failure::corrupt, error.text};
        case failure_kind::access_denied:
            return {dav_failure::access_denied, error.text};
        case failure_kind::no_space:
            return {dav_failure::no_space, error.text};
        case failure_kind::failed:
            break;
    }
    return {dav_failure::failed, error.text};
}

// Gives a failure kind together with the call and the strerror text, e.g. "open(/tmp/a): No such
// file or directory" as not_found. Codes not listed, such as ELOOP from O_NOFOLLOW, become failed.
dav_error from_errno(const std::string& call, int code) {
    const std::string text = call + ": " + std::strerror(code);
    switch (code) {
        case ENOENT:
            return {dav_failure::not_found, text};
        case EACCES:
        case EPERM:
            return {dav_failure::access_denied, text};
        case ENOSPC:
        case EDQUOT:
            return {dav_failure::no_space, text};
        default:
            return {dav_failure::failed, text};
    }
}

// A number or version as a collection names it: decimal digits, no sign,
// no leading zero.
std::optional<int64_t> decimal(std::string_view text) {
    // "1000" gives 1000 and "0" gives 0. "", "-1", "007", "12a" and a value beyond int64 give
    // nothing: from_chars reports the overflow, and the end check catches trailing text.
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || text[0] == '-' ||
        (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    return value;
}

// The last path segment of an href, decoded, without a final "/".
std::string last_segment(std::string_view href) {
    // Trailing slashes are dropped before the cut, so "/dav/lib/1000/" gives "1000". A bare "/"
    // gives the empty string, because rfind finds nothing and npos + 1 wraps to 0.
    std::string path = decode_path(href);
    while (path.ends_with("/"))
        path.pop_back();
    return path.substr(path.rfind('/') + 1);
}

// The path part of a URL or href ("https://h/a/b/" -> "/a/b"), decoded.
std::string path_of(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        const size_t slash = url.find('/', scheme + 3);
        url = slash == std::string_view::npos ? std::string_view("/") : url.substr(slash);
    }
    std::string path = decode_path(url);
    // Trailing slashes are removed, but a lone "/" stays, so the root has one spelling.
    while (path.size() > 1 && path.ends_with("/"))
        path.pop_back();
    return path;
}

std::string random_suffix() {
    // Twelve random bytes make 24 lowercase hex digits. The loop asks again after short or failed
    // reads until every byte is filled.
    unsigned char bytes[12];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got > 0)
            filled += static_cast<size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Only exactly 64 lowercase hex digits pass; uppercase digits or another length are rejected.
bool is_sha256(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The name and extension a stored file name stands for ("Report.v2.pdf").
local_dms::document_name split_file_name(std::string_view file) {
    // The last dot splits the name, so "Report.v2.pdf" gives "Report.v2" and "pdf". A name without
    // a dot, or whose only dot comes first as in ".profile", keeps the whole name and gets no
    // extension.
    const size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {std::string(file), {}};
    return {std::string(file.substr(0, dot)), std::string(file.substr(dot + 1))};
}

// The opened upload with its byte count and hex SHA-256, all taken in one pass before anything is
// sent.
struct hashed_file {
    platform::unique_fd fd;
    int64_t size = 0;
    std::string sha256;
};

// Opens the file to upload (never following a link at its end, never
// blocking on a FIFO) and hashes it.
dav_result<hashed_file> open_upload(const std::string& path) {
    hashed_file file;
    // O_NOFOLLOW makes open fail on a symbolic link as the last component. O_NONBLOCK keeps open
    // from waiting for a FIFO's writer, and the S_ISREG check below then rejects such files.
    file.fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.fd.valid())
        return from_errno("open(" + path + ")", errno);
    struct stat st {};
    if (::fstat(file.fd.get(), &st) != 0)
        return from_errno("fstat(" + path + ")", errno);
    if (!S_ISREG(st.st_mode))
        return dav_error{dav_failure::invalid_argument, path + " is not a regular file"};
    platform::sha256_hasher hasher;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.fd.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried; 0 marks the end of the file.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return from_errno("read(" + path + ")", errno);
        if (got == 0)
            break;
        hasher.update(std::string_view(buffer, static_cast<size_t>(got)));
        file.size += got;
    }
    file.sha256 = hasher.hex_digest();
    return file;
}

}  // namespace

// One version collection as its document's listing shows it.
struct dav_store::version_entry {
    // complete holds whether the version's complete property is exactly "1". resource keeps the
    // listing entry, so its other dead properties can be read without another PROPFIND.
    int64_t version = 0;
    bool complete = false;
    dav_resource resource;
};

dav_result<dav_store> dav_store::reach(std::string_view url, const std::atomic<bool>* cancelled) {
    // Nothing is sent yet: only the URL is parsed and a client opened. `cancelled` is handed to
    // the client so a long request can be stopped from outside.
    auto parsed = parse_collection_url(url);
    if (!parsed.ok())
        return parsed.error();
    auto client = dav_client::open(parsed.value());
    if (!client.ok())
        return client.error();
    client.value().stop_when(cancelled);
    return dav_store(std::move(parsed.value()), std::move(client.value()));
}

dav_result<void> dav_store::init(std::string_view url) {
    auto store = reach(url);
    if (!store.ok())
        return store.error();
    // An existing collection also counts as success, because make_collection reports it as false
    // rather than as an error.
    auto made = store.value().make_collection(store.value().url_of({}, true));
    if (!made.ok())
        return made.error();
    return {};
}

dav_result<dav_store> dav_store::open(std::string_view url, const std::atomic<bool>* cancelled) {
    auto store = reach(url, cancelled);
    if (!store.ok())
        return store.error();
    // Depth 0 asks only about the collection itself; an empty answer or a non-collection is
    // reported as not_found.
    auto self = store.value().propfind(store.value().url_of({}, true), 0);
    if (!self.ok())
        return self.error();
    if (self.value().empty() || !self.value().front().collection)
        return dav_error{dav_failure::not_found, store.value().base_.text() + " is not a WebDAV collection"};
    return store;
}

std::string dav_store::url_of(const std::vector<std::string>& segments, bool collection) const {
    // Each segment is percent-encoded on its own, so a slash inside a name cannot add a level.
    // With collection set a "/" is appended, and take_next and write_version append child names
    // directly to such URLs.
    std::string url = base_.text();
    for (const std::string& segment : segments)
        url += "/" + encode_segment(segment);
    return collection ? url + "/" : url;
}

dav_result<std::vector<dav_resource>> dav_store::propfind(const std::string& url, int depth) {
    auto listed = listing(url, depth);
    if (!listed.ok())
        return listed.error();
    return std::move(listed.value().resources);
}

dav_result<dav_store::dated_listing> dav_store::listing(const std::string& url, int depth) {
    // Every PROPFIND names all the dead properties, so one listing serves versions, numbers and
    // the sweep mark alike. Only 207 Multi-Status is accepted.
    const dav_request request{"PROPFIND",
                              url,
                              {"Depth: " + std::to_string(depth), "Content-Type: application/xml; charset=utf-8"},
                              propfind_body(dms_property_names())};
    auto answer = client_.send(request);
    if (!answer.ok())
        return answer.error();
    if (answer.value().status != 207)
        return client_.refusal(request, answer.value());
    auto resources = parse_multistatus(answer.value().body);
    if (!resources.ok())
        return dav_error{dav_failure::failed, "PROPFIND " + url + ": " + resources.error().text};
    // The Date header is kept as the server's clock for sweeping; it is absent when the header
    // cannot be parsed.
    return dated_listing{std::move(resources.value()), parse_http_date(answer.value().date)};
}

// The names of the members of the collection `url` that are collections
// (or files), without the collection itself.
dav_result<std::vector<std::string>> dav_store::child_names(const std::string& url, bool collections) {
    // A depth-1 answer lists the collection itself too. Its entry is told apart by path_of, so
    // that an absolute href and a path-only href match.
    auto resources = propfind(url, 1);
    if (!resources.ok())
        return resources.error();
    const std::string self = path_of(url);
    std::vector<std::string> names;
    for (const dav_resource& r : resources.value()) {
        if (r.collection == collections && path_of(r.href) != self)
            names.push_back(last_segment(r.href));
    }
    return names;
}

// true: made now; false: it existed already (made by someone else).
dav_result<bool> dav_store::make_collection(const std::string& url) {
    // A plain MKCOL, so a 201 means this call created the collection.
    const dav_request request{"MKCOL", url, {}, {}};
    auto answer = client_.send(request);
    if (!answer.ok())
        return answer.error();
    if (answer.value().status == 201)
        return true;
    // Servers answer an existing collection with 405, or 403 when they lost
    // a race: ask what is there before deciding.
    const dav_request look{"PROPFIND", url, {"Depth: 0"}, propfind_body({})};
    auto there = client_.send(look);
    if (!there.ok())
        return there.error();
    // Only a 207 naming a collection turns the failure into false. Anything else, such as a 409
    // for a missing parent, returns the refusal of the MKCOL.
    if (there.value().status == 207) {
        auto resources = parse_multistatus(there.value().body);
        if (resources.ok() && !resources.value().empty() && resources.value().front().collection)
            return false;
    }
    return client_.refusal(request, answer.value());
}

// Takes the first free number at or after `first` and past every number
// in `taken` (what a listing of `parent` showed), by making its collection
// in `parent`.
dav_result<int64_t> dav_store::take_next(const std::string& parent, int64_t first, const std::vector<int64_t>& taken) {
    // Starts past the highest known number: first = 1000 with taken = {1000, 1003} gives 1004.
    int64_t next = first;
    for (const int64_t number : taken)
        next = std::max(next, number + 1);
    // A number whose collection already exists moves the loop on to the next one. The writer whose
    // MKCOL got 201 owns the number, and after 10000 lost numbers in a row the loop gives up.
    for (int tries = 0; tries < max_taken_in_a_row; ++tries, ++next) {
        auto made = make_collection(parent + std::to_string(next) + "/");
        if (!made.ok())
            return made.error();
        if (made.value())
            return next;
    }
    return dav_error{dav_failure::failed,
                     "no free number in " + parent + " after " + std::to_string(max_taken_in_a_row) + " tries"};
}

dav_result<std::vector<dav_store::version_entry>> dav_store::versions_of(const std::string& library, int64_t number) {
    // Versions come from a depth-1 listing of the document collection. Non-collections,
    // non-decimal names and numbers below 1 are left out, and incomplete versions stay in with
    // complete = false.
    const std::string url = url_of({library, std::to_string(number)}, true);
    auto resources = propfind(url, 1);
    if (!resources.ok())
        return resources.error();
    const std::string self = path_of(url);
    std::vector<version_entry> versions;
    for (dav_resource& r : resources.value()) {
        if (!r.collection || path_of(r.href) == self)
            continue;
        const auto version = decimal(last_segment(r.href));
        if (!version || *version < first_version)
            continue;
        const bool complete = r.property(dms_namespace, "complete") == "1";
        versions.push_back({*version, complete, std::move(r)});
    }
    // chosen_entry relies on this ascending order to pick the latest version.
    std::sort(versions.begin(), versions.end(),
              [](const version_entry& a, const version_entry& b) { return a.version < b.version; });
    return versions;
}

dav_result<document_version> dav_store::complete_version(const std::string& library, int64_t number,
                                                         int64_t version) {
    document_version v;
    v.id = {library, number, version};
    const std::string url = url_of({library, std::to_string(number), std::to_string(version)}, true);
    auto files = propfind(url, 1);
    if (!files.ok())
        return files.error();
    // The version collection itself must be in the listing and marked complete, else the result is
    // not_found. An unfinished or swept version therefore reads as absent.
    const auto self = std::find_if(files.value().begin(), files.value().end(),
                                   [&](const dav_resource& r) { return path_of(r.href) == path_of(url); });
    if (self == files.value().end() || !self->collection || self->property(dms_namespace, "complete") != "1")
        return dav_error{dav_failure::not_found, "no document version " + v.id.text() + " in " + base_.text(),
                         "there is no document " + v.id.text() + " in the store " + base_.text()};
    const dav_resource& r = *self;
    v.customer = r.property(dms_namespace, "customer");
    v.author = r.property(dms_namespace, "author");
    v.folder = r.property(dms_namespace, "folder");
    v.related = r.property(dms_namespace, "related");
    v.sha256 = r.property(dms_namespace, "sha256");
    // The creation time prefers the server's getlastmodified for the version collection. When that
    // cannot be parsed, it falls back to the created property the writer recorded.
    const auto modified = parse_http_date(r.property("DAV:", "getlastmodified"));
    v.created = modified ? local_dms::utc_text(*modified) : r.property(dms_namespace, "created");
    // The content is the first member that is a file, is not dot-named and is not the collection
    // itself; the dot rule skips .upload- temporaries.
    for (const dav_resource& file : files.value()) {
        const std::string name = last_segment(file.href);
        if (file.collection || name.starts_with(".") || path_of(file.href) == path_of(url))
            continue;
        const local_dms::document_name parts = split_file_name(name);
        v.name = parts.name;
        v.extension = parts.extension;
        // A missing or malformed getcontentlength gives size 0, which copy_content treats as
        // unknown.
        v.size = decimal(file.property("DAV:", "getcontentlength")).value_or(0);
        return v;
    }
    return dav_error{dav_failure::corrupt,
                     v.id.text() + " is marked complete but its collection " + url + " holds no file"};
}

dav_result<document_version> dav_store::find(const document_id& id) {
    if (!local_dms::valid_library_name(id.library))
        return dav_error{dav_failure::invalid_argument, "not a library name: \"" + id.library + "\""};
    // Version 0 means the latest complete version.
    auto version = id.version != 0 ? dav_result<int64_t>(id.version) : latest_version(id);
    auto found = version.ok() ? complete_version(id.library, id.number, version.value())
                              : dav_result<document_version>(version.error());
    // Any not_found, whether of the version, the document or a level above, is replaced by
    // missing(), which says which level is absent.
    if (!found.ok() && found.error().kind == dav_failure::not_found)
        return missing(id);
    return found;
}

// The latest complete version of the document `id` names.
dav_result<int64_t> dav_store::latest_version(const document_id& id) {
    auto versions = versions_of(id.library, id.number);
    if (!versions.ok())
        return versions.error();
    // Version 0 makes chosen_entry return the highest complete version.
    const version_entry* latest = chosen_entry(versions.value(), {id.library, id.number, 0});
    if (!latest)
        return dav_error{dav_failure::not_found, "no document " + id.text() + " in " + base_.text()};
    return latest->version;
}

// Why the document `id` is not there, asked only once it was not found:
// the store's collection, the library or the document itself.
dav_error dav_store::missing(const document_id& id) {
    const std::string store = base_.text();
    // The levels are checked from the top: first the store's own collection, then the library. The
    // first not_found keeps the server's text and adds the message shown to the user, and other
    // failures pass through unchanged.
    for (const auto& [segments, shown] :
         {std::pair{std::vector<std::string>{}, "the WebDAV collection " + store + " does not exist"},
          std::pair{std::vector<std::string>{id.library}, "there is no library " + id.library + " in the store " + store}}) {
        auto there = propfind(url_of(segments, true), 0);
        if (!there.ok() && there.error().kind == dav_failure::not_found)
            return {dav_failure::not_found, there.error().text, shown};
        if (!there.ok())
            return there.error();
    }
    // Both levels exist, so the document or the version itself is absent.
    return {dav_failure::not_found, "no document " + id.text() + " in " + store,
            "there is no document " + id.text() + " in the store " + store};
}

dav_result<std::vector<std::string>> dav_store::libraries() {
    // Only child collections with valid library names count; other collections are ignored and the
    // result is sorted by name.
    auto names = child_names(url_of({}, true), true);
    if (!names.ok())
        return names.error();
    std::vector<std::string> libraries;
    for (const std::string& name : names.value()) {
        if (local_dms::valid_library_name(name))
            libraries.push_back(name);
    }
    std::sort(libraries.begin(), libraries.end());
    return libraries;
}

dav_result<std::vector<int64_t>> dav_store::numbers_in(const std::string& library) {
    auto listed = list_library(library);
    if (!listed.ok())
        return listed.error();
    return std::move(listed.value().numbers);
}

dav_result<dav_store::library_listing> dav_store::list_library(const std::string& library) {
    const std::string url = url_of({library}, true);
    auto listed = listing(url, 1);
    if (!listed.ok())
        return listed.error().kind == dav_failure::not_found
                   ? dav_error{dav_failure::not_found, "no library " + library + " in " + base_.text(),
                               "there is no library " + library + " in the store " + base_.text()}
                   : listed.error();
    library_listing result;
    result.now = listed.value().date;
    for (const dav_resource& r : listed.value().resources) {
        // The library's own entry carries the sweep mark, and each child collection with a decimal
        // name is a document number.
        if (path_of(r.href) == path_of(url))
            result.swept = parse_http_date(r.property(dms_namespace, swept_property));
        else if (auto number = r.collection ? decimal(last_segment(r.href)) : std::nullopt)
            result.numbers.push_back(*number);
    }
    std::sort(result.numbers.begin(), result.numbers.end());
    return result;
}

// Libraries are visited in the given order, numbers and versions ascending. The first failure of a
// listing or of `visit` ends the walk.
dav_result<void> dav_store::walk(const std::vector<std::string>& libraries, const version_visitor& visit) {
    for (const std::string& library : libraries) {
        auto numbers = numbers_in(library);
        if (!numbers.ok())
            return numbers.error();
        for (const int64_t number : numbers.value()) {
            auto versions = versions_of(library, number);
            if (!versions.ok())
                return versions.error();
            for (const version_entry& entry : versions.value()) {
                if (auto visited = visit(library, number, entry); !visited.ok())
                    return visited.error();
            }
        }
    }
    return {};
}

dav_result<std::vector<document_version>> dav_store::list(const std::string& library) {
    // An empty name lists every library; any other name must be a valid library name.
    if (!library.empty() && !local_dms::valid_library_name(library))
        return dav_error{dav_failure::invalid_argument, "not a library name: \"" + library + "\""};
    auto names = library.empty() ? libraries() : dav_result<std::vector<std::string>>({library});
    if (!names.ok())
        return names.error();
    std::vector<document_version> all;
    auto walked = walk(names.value(), [&](const std::string& name, int64_t number, const version_entry& entry) {
        // Unfinished versions are skipped, and each complete one costs one more PROPFIND in
        // complete_version.
        if (!entry.complete)
            return dav_result<void>();
        auto version = complete_version(name, number, entry.version);
        if (!version.ok())
            return dav_result<void>(version.error());
        all.push_back(std::move(version.value()));
        return dav_result<void>();
    });
    if (!walked.ok())
        return walked.error();
    return all;
}

// Removes the version collections in `library` that were never completed
// and are older than ten minutes by the server's clock: their writer died.
// One sweep serves every writer for ten minutes: its time is kept on the
// library collection, so a library of any size costs nothing in between.
dav_result<void> dav_store::sweep_unfinished(const std::string& library, const library_listing& listed) {
    // Nothing is done when this store object already swept the library, when the server sent no
    // usable Date, or when the library has no documents.
    if (swept_.count(library) || !listed.now || listed.numbers.empty())
        return {};
    // A recent mark means no sweep: a mark 300 s before now skips it, one 700 s before does not. A
    // mark later than now, as from a clock set back, also forces a sweep.
    if (listed.swept && *listed.now - *listed.swept < unfinished_grace_seconds && *listed.swept <= *listed.now) {
        swept_.insert(library);
        return {};
    }
    for (const int64_t number : listed.numbers) {
        auto versions = versions_of(library, number);
        if (!versions.ok())
            return versions.error();
        for (const version_entry& entry : versions.value()) {
            // Only incomplete versions whose getlastmodified is at least 600 s behind the server's
            // Date are deleted; a version without a readable date is left alone.
            const auto modified = parse_http_date(entry.resource.property("DAV:", "getlastmodified"));
            if (entry.complete || !modified || *listed.now - *modified < unfinished_grace_seconds)
                continue;
            // Best effort: another writer may be removing it at the same time.
            (void)client_.send(
                {"DELETE", url_of({library, std::to_string(number), std::to_string(entry.version)}, true), {}, {}});
        }
    }
    // Best effort too: without the mark the next writer sweeps again.
    (void)client_.send({"PROPPATCH",
                        url_of({library}, true),
                        {"Content-Type: application/xml; charset=utf-8"},
                        proppatch_body({{swept_property, http_date(*listed.now)}})});
    // The library is marked as swept for this object even when the DELETEs or the PROPPATCH
    // failed, so it is tried at most once per object.
    swept_.insert(library);
    return {};
}

dav_result<document_id> dav_store::write_version(const std::string& library, int64_t number,
                                                 const std::vector<int64_t>& versions, int fd, int64_t size,
                                                 const local_dms::document_name& name,
                                                 std::vector<std::pair<std::string, std::string>> properties) {
    const std::string number_url = url_of({library, std::to_string(number)}, true);
    // The version number comes from take_next, starting at 1 and past every number in `versions`,
    // incomplete ones included: {1, 2} gives 3.
    auto version = take_next(number_url, first_version, versions);
    if (!version.ok())
        return version.error();
    const std::string version_url = number_url + std::to_string(version.value()) + "/";
    const std::string file_name = name.extension.empty() ? name.name : name.name + "." + name.extension;
    const std::string temporary = version_url + encode_segment(upload_prefix + random_suffix());
    const std::string target = version_url + encode_segment(file_name);
    // complete = 1 leads the properties and is only sent after the file is in place, so a version
    // carries the mark only once it has its content.
    properties.insert(properties.begin(), {"complete", "1"});

    auto stored = [&]() -> dav_result<void> {
        dav_request put{"PUT", temporary, {"Content-Type: application/octet-stream"}};
        put.upload_fd = fd;
        put.upload_size = size;
        auto answer = client_.send(put);
        if (!answer.ok())
            return answer.error();
        if (answer.value().status != 201 && answer.value().status != 204)
            return client_.refusal(put, answer.value());
        // Overwrite: F makes the MOVE fail rather than replace a file already at the target name.
        const dav_request move{"MOVE", temporary, {"Destination: " + target, "Overwrite: F"}, {}};
        answer = client_.send(move);
        if (!answer.ok())
            return answer.error();
        if (answer.value().status != 201 && answer.value().status != 204)
            return client_.refusal(move, answer.value());
        const dav_request patch{
            "PROPPATCH", version_url, {"Content-Type: application/xml; charset=utf-8"}, proppatch_body(properties)};
        answer = client_.send(patch);
        if (!answer.ok())
            return answer.error();
        if (answer.value().status != 207)
            return client_.refusal(patch, answer.value());
        // Even a 207 answer has to be confirmed by all_properties_set; otherwise the version is
        // removed.
        if (!all_properties_set(answer.value().body))
            return dav_error{dav_failure::failed,
                             "PROPPATCH " + version_url + ": the server did not set every property"};
        return {};
    }();
    if (!stored.ok()) {
        // No half version stays behind; if this fails too, the next writer
        // of the library removes it once it is ten minutes old.
        (void)client_.send({"DELETE", version_url, {}, {}});
        return stored.error();
    }
    return document_id{library, number, version.value()};
}

// Who stores: the login, or the user's name when the server asks for none;
// nothing for a server that is not listed, which is not told who we are.
std::string dav_store::author() const {
    // A server that is not in the configured list gets an empty author.
    if (!client_.listed())
        return {};
    const std::string login = client_.login();
    return login.empty() ? local_dms::current_author() : login;
}

dav_result<document_id> dav_store::add_document(const std::string& library, const local_dms::upload& content,
                                                const std::string& customer, const std::optional<document_id>& related,
                                                bool create_library) {
    if (!local_dms::valid_library_name(library))
        return dav_error{dav_failure::invalid_argument, "not a library name: \"" + library + "\""};
    // Name, folder and customer are checked before anything is sent, and local_dms failures are
    // mapped to dav failures.
    for (auto checked :
         {local_dms::check_document_name(content.name), local_dms::check_document_text("the folder", content.folder),
          local_dms::check_document_text("the customer", customer)}) {
        if (!checked.ok())
            return from_store(checked.error());
    }
    std::string related_id;  // the full id, also when `related` names the latest version
    // A related document must have a complete version. A failed lookup other than not_found
    // aborts, and an absent document is explained by missing().
    if (related) {
        auto versions = versions_of(related->library, related->number);
        const version_entry* target = versions.ok() ? chosen_entry(versions.value(), *related) : nullptr;
        if (!versions.ok() && versions.error().kind != dav_failure::not_found)
            return versions.error();
        if (!target)
            return missing(*related);
        related_id = document_id{related->library, related->number, target->version}.text();
    }
    // The file is opened and hashed before the library is touched, so a bad path leaves nothing on
    // the server.
    auto file = open_upload(content.file);
    if (!file.ok())
        return file.error();
    const std::string library_url = url_of({library}, true);
    auto listed = list_library(library);
    // With create_library, a missing library is made here. A listing error of any other kind, or
    // not_found without create_library, is returned below.
    if (!listed.ok() && listed.error().kind == dav_failure::not_found && create_library) {
        if (auto made = make_collection(library_url); !made.ok())
            return made.error();
        listed = library_listing{};  // made just now: nothing in it to look at
    }
    if (!listed.ok())
        return listed.error();
    // Stale unfinished versions are removed before a number is taken. After a fresh MKCOL the
    // empty listing has no Date, so the sweep is skipped.
    if (auto swept = sweep_unfinished(library, listed.value()); !swept.ok())
        return swept.error();
    auto number = take_next(library_url, first_number, listed.value().numbers);
    if (!number.ok())
        return number.error();
    // Passing no earlier versions makes this first version number 1.
    return write_version(library, number.value(), {}, file.value().fd.get(), file.value().size, content.name,
                         {{"customer", customer},
                          {"author", author()},
                          {"folder", content.folder},
                          {"related", related_id},
                          {"created", local_dms::utc_now()},
                          {"sha256", file.value().sha256}});
}

dav_result<document_id> dav_store::add_version(const document_id& document, const local_dms::upload& content) {
    for (auto checked :
         {local_dms::check_document_name(content.name), local_dms::check_document_text("the folder", content.folder)}) {
        if (!checked.ok())
            return from_store(checked.error());
    }
    // One listing of the document names its versions and holds the
    // latest one's customer and folder.
    auto versions = versions_of(document.library, document.number);
    // A missing document is not returned as it is; missing() below explains it.
    if (!versions.ok() && versions.error().kind != dav_failure::not_found)
        return versions.error();
    const version_entry* latest =
        versions.ok() ? chosen_entry(versions.value(), {document.library, document.number, 0}) : nullptr;
    // Two things must exist: the latest complete version and, when `document` names one, that
    // exact complete version. The named version is only checked; the new one always follows the
    // highest number taken.
    if (!latest || !chosen_entry(versions.value(), document))
        return missing(document);
    auto file = open_upload(content.file);
    if (!file.ok())
        return file.error();
    auto listed = list_library(document.library);
    if (!listed.ok())
        return listed.error();
    if (auto swept = sweep_unfinished(document.library, listed.value()); !swept.ok())
        return swept.error();
    // Incomplete versions count as taken too, so with 1 and 2 complete and 3 unfinished the new
    // version gets 4.
    std::vector<int64_t> taken;
    for (const version_entry& entry : versions.value())
        taken.push_back(entry.version);
    // The customer is carried over from the latest complete version. The folder is carried over
    // too unless the upload names one, and related is left empty.
    const std::string folder = latest->resource.property(dms_namespace, "folder");
    return write_version(document.library, document.number, taken, file.value().fd.get(), file.value().size,
                         content.name,
                         {{"customer", latest->resource.property(dms_namespace, "customer")},
                          {"author", author()},
                          {"folder", content.folder.empty() ? folder : content.folder},
                          {"related", std::string()},
                          {"created", local_dms::utc_now()},
                          {"sha256", file.value().sha256}});
}

// The complete version `id` names among `versions` (ascending), the latest
// when it names none; nullptr when there is no such version.
const dav_store::version_entry* dav_store::chosen_entry(const std::vector<version_entry>& versions,
                                                        const document_id& id) {
    // The last match wins, which for ascending input is the highest complete version. With 1 and 2
    // complete and 3 unfinished, version 0 picks 2 and version 3 picks none.
    const version_entry* chosen = nullptr;
    for (const version_entry& entry : versions) {
        if (entry.complete && (id.version == 0 || entry.version == id.version))
            chosen = &entry;
    }
    return chosen;
}

dav_result<void> dav_store::copy_content(const document_version& version, int fd) {
    const std::string url = url_of({version.id.library, std::to_string(version.id.number),
                                    std::to_string(version.id.version), version.file_name()},
                                   false);
    // A size of 0 may also mean that the server announced none.
    const int64_t most = version.size > 0 ? version.size : client_.settings().max_document_bytes;
    int64_t received = 0;
    bool too_long = false;
    platform::sha256_hasher hasher;
    std::optional<dav_error> write_failure;
    dav_request get{"GET", url};
    // Called with each received chunk: it counts the bytes, hashes them and writes all of them to
    // `fd`, retrying after EINTR and partial writes. It returns false once the count passes `most`
    // or a write fails, and records which one in the variables checked after send.
    get.sink = [&](std::string_view bytes) {
        received += static_cast<int64_t>(bytes.size());
        if (received > most) {
            too_long = true;
            return false;
        }
        hasher.update(bytes);
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0) {
                write_failure = from_errno("write", errno);
                return false;
            }
            bytes.remove_prefix(static_cast<size_t>(written));
        }
        return true;
    };
    auto answer = client_.send(get);
    if (!answer.ok())
        return answer.error();
    // A local write failure comes before the status, so a full disk is reported as no_space rather
    // than as a fault of the server.
    if (write_failure)
        return *write_failure;
    if (too_long) {
        const std::string reason = "the server sent more than it announced";
        return dav_error{dav_failure::invalid_data, "GET " + url + ": " + reason + " (" + std::to_string(most) + " bytes)",
                         reason};
    }
    if (answer.value().status != 200)
        return client_.refusal(get, answer.value());
    // The hash covers exactly the bytes written, so a match means the local copy equals what was
    // recorded at upload.
    const std::string digest = hasher.hex_digest();
    if (digest != version.sha256) {
        const std::string reason = "the server's copy of " + version.file_name() + " is damaged";
        return dav_error{dav_failure::invalid_data,
                         url + ": " + reason + " (its bytes have the SHA-256 " + digest + ", recorded " +
                             version.sha256 + ")",
                         reason};
    }
    return {};
}

dav_result<dav_check_report> dav_store::check() {
    dav_check_report report;
    auto names = libraries();
    if (!names.ok())
        return names.error();
    // Every version in every library is visited. check_version records problems in `report` and
    // ends the walk only when the check itself cannot go on.
    auto walked = walk(names.value(), [&](const std::string& library, int64_t number, const version_entry& entry) {
        return check_version(library, number, entry, report);
    });
    if (!walked.ok())
        return walked.error();
    return report;
}

// Adds what one version collection shows to `report`; fails only when
// the check itself cannot go on (the server stopped answering).
dav_result<void> dav_store::check_version(const std::string& library, int64_t number, const version_entry& entry,
                                          dav_check_report& report) {
    const std::string id = document_id{library, number, entry.version}.text();
    // Unfinished versions are only listed and are not counted in report.versions.
    if (!entry.complete) {
        report.unfinished.push_back(id);
        return {};
    }
    ++report.versions;
    auto version = complete_version(library, number, entry.version);
    if (!version.ok()) {
        report.problems.push_back(version.error().text);
        return {};
    }
    if (!is_sha256(version.value().sha256)) {
        report.problems.push_back(id + ": the recorded sha256 \"" + version.value().sha256 + "\" is not a SHA-256");
        return {};
    }
    // The content is streamed to /dev/null, since only the size and hash checks in copy_content
    // matter here.
    platform::unique_fd sink(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    auto read = copy_content(version.value(), sink.get());
    if (!read.ok()) {
        // Damaged or missing content is a finding. Any other failure, such as a lost connection,
        // ends the whole check.
        if (read.error().kind != dav_failure::invalid_data && read.error().kind != dav_failure::not_found)
            return read.error();
        report.problems.push_back(id + ": " + read.error().text);
        return {};
    }
    // Counted only when the content was read in full and its hash matched.
    ++report.content_files;
    return {};
}

}  // namespace webdav

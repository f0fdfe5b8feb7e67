/*
 * Implements the document connector interface over WebDAV stores. Every entry point runs its work
 * through guarded, which clears the previous failure reason and turns exceptions into logged
 * failures. Each dav_error goes through report, which logs its text, keeps the shown text for the
 * failure reason interface and maps its kind to an HRESULT. Stores are reached once per server
 * string and kept in stores_. time_ limits how long the requests for one document may take, and
 * copies_ records selected documents and their open local copies. A document is read by
 * SelectDocItem, then DocOpen, GetLocalFileName and finally CloseDocument.
 */
#include "suite/connectors/webdav/webdav_connector.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/text/utf.h"
#include "suite/RepolinkManager/local_dms/cache_copy.h"
#include "suite/RepolinkManager/reference_json.h"
#include "suite/VexalDiag/VexalDiag.h"

namespace webdav {
namespace {

using local_dms::document_id;
using local_dms::document_version;

// The connector manager's module in the diagnostics library (VEXAL_LOG=86).
constexpr int diag_module = 86;

void log_failure(const char* operation, const std::string& text) {
    if (isVexalLogEnabled(diag_module))
        VexalLogPrintAll(diag_module, vexalLogError, __FILE__, __LINE__, "%s: %s", operation, text.c_str());
}

// Kinds without a code of their own, failed among them, end as E_FAIL.
HRESULT hresult_of(dav_failure kind) {
    switch (kind) {
        case dav_failure::not_found:
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        case dav_failure::access_denied:
            return E_ACCESSDENIED;
        case dav_failure::unreachable:
            return HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED);
        case dav_failure::tls:
            return HRESULT_FROM_WIN32(ERROR_INTERNET_SECURE_FAILURE);
        case dav_failure::timed_out:
            return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
        case dav_failure::no_space:
            return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        case dav_failure::invalid_argument:
            return E_INVALIDARG;
        case dav_failure::name_too_long:
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        case dav_failure::corrupt:
            return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
        case dav_failure::cancelled:
            return HRESULT_FROM_WIN32(ERROR_CANCELLED);
        case dav_failure::invalid_data:
            return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        case dav_failure::failed:
            break;
    }
    return E_FAIL;
}


dav_error invalid(std::string text) {
    return {dav_failure::invalid_argument, std::move(text)};
}


// A null BSTR gives "". The length comes from SysStringLen, so embedded NUL characters survive the
// conversion.
std::string utf8(BSTR text) {
    return text ? platform::to_utf8(std::u16string_view(text, SysStringLen(text))) : std::string();
}

HRESULT put_text(const std::string& text, BSTR* out) {
    return zentrik::put_bstr(platform::to_utf16(text), out);
}

// The reference `ref` and the document id it holds.
dav_result<std::pair<repolink::document_reference, document_id>> read_reference(BSTR ref) {
    // Both parse failures become invalid_argument with the parser's text.
    auto reference = repolink::parse_reference(utf8(ref));
    if (!reference.ok())
        return invalid(reference.error().text);
    auto id = local_dms::parse_document_id(reference.value().id);
    if (!id.ok())
        return invalid(id.error().text);
    return std::pair{std::move(reference.value()), std::move(id.value())};
}

}  // namespace

HRESULT webdav_connector::report(const char* operation, const dav_error& error) {
    log_failure(operation, error.text);
    // The log gets the full text, while a caller asking for the reason gets only the shown text.
    reason_.remember(platform::to_utf16(error.shown));
    return hresult_of(error.kind);
}

template <typename Body>
HRESULT webdav_connector::guarded(const char* operation, Body&& body) {
    // Cleared first so that a reason left by an earlier call never describes this one.
    reason_.forget();
    return zentrik::guarded_call(body, [&](const char* what) { log_failure(operation, what); });
}

webdav_connector::~webdav_connector() {
    // A destructor cannot return errors, so copies that fail to close are only logged.
    for (const local_dms::store_error& failure : copies_.close_all())
        log_failure("WebDAV::~WebDAV", failure.text);
}

uint32_t webdav_connector::Release() {
    // Deletes the object when the count reaches zero; the count returned is the local copy taken
    // before deletion.
    const uint32_t left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT webdav_connector::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    // Each extra interface is a member object of this connector; a matching query adds a reference
    // to the connector itself before returning.
    if (iid == IID_IRepolinkGwySupport) {
        *out = static_cast<IRepolinkGwySupport*>(&support_);
    } else if (iid == IID_IRepolinkFailureReason) {
        *out = static_cast<IRepolinkFailureReason*>(&reason_);
    } else if (iid == IID_IRepolinkCancel) {
        *out = static_cast<IRepolinkCancel*>(&cancel_);
    } else if (iid == IID_IRepolinkConnector || iid == IID_IUnknown) {
        *out = static_cast<IRepolinkConnector*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT webdav_connector::GetName(BSTR* name) {
    if (!name)
        return E_POINTER;
    return zentrik::put_bstr(connector_name, name);
}

HRESULT webdav_connector::BeginSelection(int32_t) {
    return S_OK;  // nothing is prepared per selection
}

dav_result<dav_store*> webdav_connector::store_at(const std::string& server) {
    // A cached store is reused by exact server string. A failed reach is not cached, so the next
    // call tries again.
    if (const auto open = stores_.find(server); open != stores_.end())
        return open->second.get();
    auto opened = dav_store::reach(server, &cancelled_);
    if (!opened.ok())
        return opened.error();
    auto& slot = stores_[server];
    // Held through a pointer so the address handed out stays the same for the store's whole life.
    slot = std::make_unique<dav_store>(std::move(opened.value()));
    return slot.get();
}

HRESULT webdav_connector::GetProperties(BSTR server, BSTR ref, SAFEARRAY** properties) {
    if (!properties)
        return E_POINTER;
    *properties = nullptr;
    return guarded("WebDAV::GetProperties", [&] {
        auto reference = read_reference(ref);
        if (!reference.ok())
            return report("WebDAV::GetProperties", reference.error());
        const std::string address = utf8(server);
        auto store = store_at(address);
        if (!store.ok())
            return report("WebDAV::GetProperties", store.error());
        // The key is the server, a newline and the requested id; this budget covers only the find
        // below.
        const document_time::spending bounded(time_, store.value()->client(),
                                              address + "\n" + reference.value().second.text());
        auto version = store.value()->find(reference.value().second);
        if (!version.ok())
            return report("WebDAV::GetProperties", version.error());
        std::vector<std::pair<std::u16string, std::u16string>> pairs;
        for (const auto& [key, value] : version.value().properties())
            pairs.emplace_back(platform::to_utf16(key), platform::to_utf16(value));
        return zentrik::put_pairs(pairs, properties);
    });
}

HRESULT webdav_connector::SelectDocItem(BSTR server, BSTR ref, BSTR* internal_id) {
    if (!internal_id)
        return E_POINTER;
    *internal_id = nullptr;
    return guarded("WebDAV::SelectDocItem", [&] {
        auto reference = read_reference(ref);
        if (!reference.ok())
            return report("WebDAV::SelectDocItem", reference.error());
        const std::string address = utf8(server);
        auto store = store_at(address);
        if (!store.ok())
            return report("WebDAV::SelectDocItem", store.error());
        // A request for a document without a version part resolves to its latest version. The
        // alias below lets the resolved id, which DocOpen uses, draw on the budget this request
        // started.
        const std::string document = address + "\n" + reference.value().second.text();
        const document_time::spending bounded(time_, store.value()->client(), document);
        auto version = store.value()->find(reference.value().second);
        if (!version.ok())
            return report("WebDAV::SelectDocItem", version.error());
        const std::string id = version.value().id.text();
        time_.same_document(address + "\n" + id, document);
        // Records the server for the id so DocOpen can find its store without a server argument.
        copies_.select(address, id);
        return put_text(id, internal_id);
    });
}

HRESULT webdav_connector::DocOpen(BSTR internal_id, int32_t open_mode) {
    return guarded("WebDAV::DocOpen", [&] {
        const std::string id_text = utf8(internal_id);
        // Any other mode is refused before anything is fetched.
        if (open_mode != Repolink::OPEN_READONLY)
            return report("WebDAV::DocOpen",
                          invalid("open mode " + std::to_string(open_mode) + " (only read-only opens)"));
        auto id = local_dms::parse_document_id(id_text);
        if (!id.ok())
            return report("WebDAV::DocOpen", invalid(id.error().text));
        const auto server = copies_.store_of(id_text);
        if (!server)
            return report("WebDAV::DocOpen", {dav_failure::not_found, id_text + " was not selected (SelectDocItem)"});
        // When reuse drops a copy, the failure to drop it is only logged and does not fail the
        // open; a fresh copy is fetched below.
        const auto reused = copies_.reuse(id_text);
        if (reused.serves)
            return S_OK;  // already open: the same copy serves again
        if (reused.dropped)
            log_failure("WebDAV::DocOpen", reused.dropped->text);
        auto store = store_at(*server);
        if (!store.ok())
            return report("WebDAV::DocOpen", store.error());
        // The budget covers both the find and the download inside cache_copy::make.
        const document_time::spending bounded(time_, store.value()->client(), *server + "\n" + id_text);
        auto version = store.value()->find(id.value());
        if (!version.ok())
            return report("WebDAV::DocOpen", version.error());
        // The download's own failure keeps its kind (unreachable, TLS, ...).
        std::optional<dav_error> fetch_failure;
        // The callback gets the open descriptor and path of the new local file and streams the
        // content into it, with its SHA-256 checked on the way.
        auto copy = local_dms::cache_copy::make(version.value().file_name(), [&](int fd, const std::string& path) {
            auto copied = store.value()->copy_content(version.value(), fd);
            if (copied.ok())
                return local_dms::store_result<void>();
            fetch_failure = copied.error();
            return local_dms::store_result<void>(
                local_dms::store_error{local_dms::failure_kind::failed, path + ": " + copied.error().text});
        });
        // Checked before copy so that a download failure reports its own kind instead of the
        // generic failure cache_copy wraps it in.
        if (fetch_failure)
            return report("WebDAV::DocOpen", *fetch_failure);
        if (!copy.ok())
            return report("WebDAV::DocOpen", {dav_failure::failed, copy.error().text});
        copies_.add(id_text, std::move(copy.value()));
        return S_OK;
    });
}

HRESULT webdav_connector::GetLocalFileName(BSTR internal_id, BSTR* path) {
    if (!path)
        return E_POINTER;
    *path = nullptr;
    return guarded("WebDAV::GetLocalFileName", [&] {
        const std::string id = utf8(internal_id);
        // Only ids opened by DocOpen have a copy; an id that was selected but not opened is
        // not_found.
        const local_dms::cache_copy* open = copies_.find(id);
        if (!open)
            return report("WebDAV::GetLocalFileName", {dav_failure::not_found, id + " is not open (DocOpen)"});
        return put_text(open->path(), path);
    });
}

HRESULT webdav_connector::CloseDocument(BSTR id, int32_t) {
    return guarded("WebDAV::CloseDocument", [&] {
        const std::string id_text = utf8(id);
        // The id must parse even though closing uses only its text, so a malformed id is reported
        // as invalid rather than ignored.
        if (auto parsed = local_dms::parse_document_id(id_text); !parsed.ok())
            return report("WebDAV::CloseDocument", invalid(parsed.error().text));
        // A stored or selected document holds nothing to release.
        if (auto removed = copies_.close(id_text); !removed.ok())
            return report("WebDAV::CloseDocument", {dav_failure::failed, removed.error().text});
        return S_OK;
    });
}

HRESULT webdav_connector::DocUpload2Server(int32_t save_mode, BSTR file, BSTR server, BSTR folder, BSTR title, BSTR ref,
                                           int32_t, BSTR* stored_id) {
    if (!stored_id)
        return E_POINTER;
    *stored_id = nullptr;
    return guarded("WebDAV::DocUpload2Server", [&]() -> HRESULT {
        if (save_mode != Repolink::SAVE_NEW_DOC && save_mode != Repolink::SAVE_NEW_DOC_RELATED &&
            save_mode != Repolink::SAVE_NEW_VERSION)
            return report("WebDAV::DocUpload2Server", invalid("unknown save mode " + std::to_string(save_mode)));
        const std::string path = utf8(file);
        // An embedded NUL, which utf8 keeps, could not be passed on as a file name.
        if (path.empty() || path.find('\0') != std::string::npos)
            return report("WebDAV::DocUpload2Server", invalid("not a file name: \"" + path + "\""));
        auto reference = read_reference(ref);
        if (!reference.ok())
            return report("WebDAV::DocUpload2Server", reference.error());
        auto store = store_at(utf8(server));
        if (!store.ok())
            return report("WebDAV::DocUpload2Server", store.error());
        // The PDF stored is a document of its own, with time of its own.
        const document_time::spending bounded(time_, store.value()->client(), "\nupload " + std::to_string(++uploads_));
        const auto& [document, id] = reference.value();
        const local_dms::upload content{path, local_dms::name_from_title(utf8(title), path), utf8(folder)};
        // A new version goes to the document `id` names. A new document goes into id's library
        // with the reference's customer and is related to `id` only for SAVE_NEW_DOC_RELATED; the
        // library is never created here.
        auto stored = save_mode == Repolink::SAVE_NEW_VERSION
                          ? store.value()->add_version(id, content)
                          : store.value()->add_document(
                                id.library, content, document.customer,
                                save_mode == Repolink::SAVE_NEW_DOC_RELATED ? std::optional(id) : std::nullopt, false);
        if (!stored.ok())
            return report("WebDAV::DocUpload2Server", stored.error());
        return put_text(stored.value().text(), stored_id);
    });
}

}  // namespace webdav

REPOLINK_EXPORT HRESULT RepolinkCreateConnector(IRepolinkConnector** connector) {
    if (!connector)
        return E_POINTER;
    *connector = nullptr;
    // *connector was set to null first, so when construction throws, the caller is left with null.
    return zentrik::guarded_call(
        [&] {
            *connector = new webdav::webdav_connector();
            return S_OK;
        },
        [](const char* what) { webdav::log_failure("RepolinkCreateConnector", what); });
}

/*
 * Implements the LocalDMS connector's entries over the local store. Each entry takes its BSTR
 * arguments as UTF-8, parses the JSON reference and the document id it holds, opens the store at
 * the server address and acts on the version found there. Every body runs inside guarded, and
 * store errors go back through report, which also keeps the person's reason. DocOpen needs an
 * internal id that SelectDocItem recorded in copies_, and GetLocalFileName needs one that DocOpen
 * copied.
 */
#include "suite/RepolinkManager/local_dms_connector.h"

#include <exception>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/text/utf.h"
#include "suite/RepolinkManager/failure_report.h"
#include "suite/RepolinkManager/local_dms/cache_copy.h"
#include "suite/RepolinkManager/local_dms/store.h"
#include "suite/RepolinkManager/local_dms/store_address.h"
#include "suite/RepolinkManager/reference_json.h"

namespace repolink {
namespace {

using local_dms::document_id;
using local_dms::document_version;
using local_dms::failure_kind;
using local_dms::store;
using local_dms::store_error;
using local_dms::store_result;

// A BSTR's text as UTF-8, its length taken from the prefix (nullptr is "").
std::string utf8(BSTR text) {
    // SysStringLen gives the length in UTF-16 units, so the conversion reads the whole string
    // instead of stopping at an embedded NUL.
    return text ? platform::to_utf8(std::u16string_view(text, SysStringLen(text))) : std::string();
}


// Hands UTF-8 text to the caller as a new BSTR. If the allocation fails, *out is null and the
// result is E_OUTOFMEMORY.
HRESULT put_text(const std::string& text, BSTR* out) {
    const std::u16string wide = platform::to_utf16(text);
    *out = SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The address must name a store folder. A malformed address fails before any store is opened.
store_result<store> open_store(BSTR server) {
    auto folder = local_dms::store_folder_from_address(utf8(server));
    if (!folder.ok())
        return folder.error();
    return store::open(folder.value());
}

store_result<document_id> reference_id(const document_reference& reference) {
    return local_dms::parse_document_id(reference.id);
}

store_result<document_reference> read_reference(BSTR ref) {
    return parse_reference(utf8(ref));
}

// A reference `ref` read, with the document id it names, and the store at
// `server` opened (the reference is read first).
struct referenced_document {
    store opened;
    document_reference reference;
    document_id id;
};

// A malformed reference or id is reported before the server address is looked at, so a bad
// reference never opens a store.
store_result<referenced_document> open_referenced(BSTR server, BSTR ref) {
    auto reference = read_reference(ref);
    if (!reference.ok())
        return reference.error();
    auto id = reference_id(reference.value());
    if (!id.ok())
        return id.error();
    auto opened = open_store(server);
    if (!opened.ok())
        return opened.error();
    return referenced_document{std::move(opened.value()), std::move(reference.value()), std::move(id.value())};
}

// The document version `ref` names in the store at `server`.
store_result<std::pair<store, document_version>> find_document(BSTR server, BSTR ref) {
    auto referenced = open_referenced(server, ref);
    if (!referenced.ok())
        return referenced.error();
    referenced_document& found = referenced.value();
    auto version = found.opened.find(found.id);
    if (!version.ok())
        return version.error();
    // The opened store travels with the version so that a caller can still ask for its folder, as
    // SelectDocItem does.
    return std::pair{std::move(found.opened), std::move(version.value())};
}

// Pairs each property name with its value as text, with numbers in decimal. The order here is the
// order of the array elements: index 0 is the name, index 6 the id text and index 12 the sha256.
std::vector<std::pair<const char16_t*, std::string>> properties_of(const document_version& v) {
    return {
        {u"name", v.name},
        {u"extension", v.extension},
        {u"doc_number", std::to_string(v.id.number)},
        {u"version", std::to_string(v.id.version)},
        {u"folder", v.folder},
        {u"library", v.id.library},
        {u"id", v.id.text()},
        {u"customer", v.customer},
        {u"author", v.author},
        {u"created", v.created},
        {u"related", v.related},
        {u"size", std::to_string(v.size)},
        {u"sha256", v.sha256},
    };
}

// Builds the array whole before handing it out, so a caller never gets half of it.
HRESULT put_properties(const document_version& version, SAFEARRAY** out) {
    const auto properties = properties_of(version);
    zentrik::safearray array(SafeArrayCreateVector(0, static_cast<uint32_t>(properties.size())));
    if (!array)
        return E_OUTOFMEMORY;
    // Each element takes the property's name and its value converted to UTF-16. The first put that
    // fails returns its HRESULT while *out is still unset.
    for (size_t i = 0; i < properties.size(); ++i) {
        const std::u16string value = platform::to_utf16(properties[i].second);
        if (HRESULT hr = SafeArrayPutElement(array.get(), static_cast<int32_t>(i), properties[i].first, value.c_str());
            FAILED(hr))
            return hr;
    }
    *out = array.detach();
    return S_OK;
}

// Checks the save mode and the file name before the store is touched. It then either adds a
// version to the referenced document or creates a document in the referenced library.
store_result<document_id> upload(int32_t save_mode, const std::string& file, BSTR server, const std::string& folder,
                                 const std::string& title, BSTR ref) {
    if (save_mode != Repolink::SAVE_NEW_DOC && save_mode != Repolink::SAVE_NEW_DOC_RELATED &&
        save_mode != Repolink::SAVE_NEW_VERSION)
        return store_error{failure_kind::invalid_argument, "unknown save mode " + std::to_string(save_mode)};
    // A BSTR can carry NUL characters. A name that contains one, or an empty name, is refused
    // here.
    if (file.empty() || file.find('\0') != std::string::npos)
        return store_error{failure_kind::invalid_argument, "not a file name: \"" + file + "\""};
    auto referenced = open_referenced(server, ref);
    if (!referenced.ok())
        return referenced.error();
    referenced_document& target = referenced.value();
    // name_from_title gets both the title and the file path, and its result is the stored document
    // name.
    const local_dms::upload content{file, local_dms::name_from_title(title, file), folder};
    // A new version goes onto the referenced document itself. The other two modes create a new
    // document in the reference's library, under the reference's customer.
    if (save_mode == Repolink::SAVE_NEW_VERSION)
        return target.opened.add_version(target.id, content);
    // Only SAVE_NEW_DOC_RELATED records the referenced id as related. For example, a reference to
    // DB!1000.2 in that mode stores a new DB document related to DB!1000.2.
    const std::optional<document_id> related =
        save_mode == Repolink::SAVE_NEW_DOC_RELATED ? std::optional(target.id) : std::nullopt;
    return target.opened.add_document(target.id.library, content, target.reference.customer, related, false);
}

}  // namespace

// Keeps the error's shown text as the reason IRepolinkFailureReason gives out, and leaves logging
// and the HRESULT to repolink::report.
HRESULT local_dms_connector::report(const char* operation, const store_error& error) {
    reason_.remember(platform::to_utf16(error.shown));
    return repolink::report(operation, error);
}

// No exception may cross into a caller built elsewhere.
template <typename Body>
HRESULT local_dms_connector::guarded(const char* operation, Body&& body) {
    // Clearing the reason first means the reason a caller reads afterwards belongs to this call.
    reason_.forget();
    // The callback logs anything guarded_call catches under this entry's operation name.
    return zentrik::guarded_call(body, [&](const char* what) { log_failure(operation, what); });
}

local_dms_connector::~local_dms_connector() {
    // close_all removes the copies still open. Each removal that fails is only logged, because a
    // destructor has no result to return it in.
    for (const store_error& failure : copies_.close_all())
        log_failure("LocalDMS::~LocalDMS", failure.text);
}

// The two extra interfaces are served by member parts, but AddRef counts on this object, so a
// pointer to either part keeps the whole connector alive.
HRESULT local_dms_connector::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return E_POINTER;
    if (iid == IID_IRepolinkGwySupport) {
        *out = static_cast<IRepolinkGwySupport*>(&support_);
        AddRef();
        return S_OK;
    }
    if (iid == IID_IRepolinkFailureReason) {
        *out = static_cast<IRepolinkFailureReason*>(&reason_);
        AddRef();
        return S_OK;
    }
    // Any other iid goes to query_own, with IRepolinkConnector as this object's own interface.
    return query_own(iid, IID_IRepolinkConnector, out);
}

HRESULT local_dms_connector::GetName(BSTR* name) {
    if (!name)
        return E_POINTER;
    *name = SysAllocString(connector_name);
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT local_dms_connector::BeginSelection(int32_t) {
    return S_OK;  // nothing is prepared per selection
}

// *properties is nulled before the guarded body runs, so every failure path leaves the caller with
// no array.
HRESULT local_dms_connector::GetProperties(BSTR server, BSTR ref, SAFEARRAY** properties) {
    if (!properties)
        return E_POINTER;
    *properties = nullptr;
    return guarded("LocalDMS::GetProperties", [&] {
        auto found = find_document(server, ref);
        if (!found.ok())
            return report("LocalDMS::GetProperties", found.error());
        return put_properties(found.value().second, properties);
    });
}

HRESULT local_dms_connector::SelectDocItem(BSTR server, BSTR ref, BSTR* internal_id) {
    if (!internal_id)
        return E_POINTER;
    *internal_id = nullptr;
    return guarded("LocalDMS::SelectDocItem", [&] {
        auto found = find_document(server, ref);
        if (!found.ok())
            return report("LocalDMS::SelectDocItem", found.error());
        const std::string id = found.value().second.id.text();
        // Records which store folder this id came from. DocOpen receives only the id and cannot
        // find the store without this record.
        copies_.select(found.value().first.folder(), id);
        return put_text(id, internal_id);
    });
}

// Only read-only opens are accepted, and the mode is checked before the id is parsed.
HRESULT local_dms_connector::DocOpen(BSTR internal_id, int32_t open_mode) {
    return guarded("LocalDMS::DocOpen", [&] {
        const std::string id_text = utf8(internal_id);
        if (open_mode != Repolink::OPEN_READONLY)
            return report("LocalDMS::DocOpen", {failure_kind::invalid_argument,
                                                "open mode " + std::to_string(open_mode) + " (only read-only opens)"});
        auto id = local_dms::parse_document_id(id_text);
        if (!id.ok())
            return report("LocalDMS::DocOpen", id.error());
        // The folder comes from an earlier SelectDocItem, so a well-formed id that was never
        // selected is not_found.
        const auto folder = copies_.store_of(id_text);
        if (!folder)
            return report("LocalDMS::DocOpen",
                          {failure_kind::not_found, id_text + " was not selected (SelectDocItem)"});
        // An id that is already open keeps serving its existing copy. When reuse reports a dropped
        // copy's failure, that failure is only logged and a fresh copy is made below.
        const auto reused = copies_.reuse(id_text);
        if (reused.serves)
            return S_OK;  // already open: the same copy serves again
        if (reused.dropped)
            log_failure("LocalDMS::DocOpen", reused.dropped->text);
        // The store is opened again from the remembered folder, so the version is looked up anew
        // when the document is opened.
        auto opened = store::open(*folder);
        if (!opened.ok())
            return report("LocalDMS::DocOpen", opened.error());
        auto version = opened.value().find(id.value());
        if (!version.ok())
            return report("LocalDMS::DocOpen", version.error());
        auto copy = local_dms::make_cache_copy(opened.value(), version.value());
        if (!copy.ok())
            return report("LocalDMS::DocOpen", copy.error());
        // The copy is keyed by the id text, which GetLocalFileName and CloseDocument use to find
        // it.
        copies_.add(id_text, std::move(copy.value()));
        return S_OK;
    });
}

HRESULT local_dms_connector::GetLocalFileName(BSTR internal_id, BSTR* path) {
    if (!path)
        return E_POINTER;
    *path = nullptr;
    return guarded("LocalDMS::GetLocalFileName", [&] {
        const std::string id = utf8(internal_id);
        // Only a copy made by DocOpen gives a path. An id that was selected but not opened is
        // not_found.
        const local_dms::cache_copy* open = copies_.find(id);
        if (!open)
            return report("LocalDMS::GetLocalFileName", {failure_kind::not_found, id + " is not open (DocOpen)"});
        return put_text(open->path(), path);
    });
}

HRESULT local_dms_connector::CloseDocument(BSTR id, int32_t) {
    return guarded("LocalDMS::CloseDocument", [&] {
        const std::string id_text = utf8(id);
        // The id must parse before anything is closed, so a malformed id is reported as that
        // error.
        if (auto parsed = local_dms::parse_document_id(id_text); !parsed.ok())
            return report("LocalDMS::CloseDocument", parsed.error());
        // A stored or selected document holds nothing to release.
        if (auto removed = copies_.close(id_text); !removed.ok())
            return report("LocalDMS::CloseDocument", removed.error());
        return S_OK;
    });
}

// The trailing flags argument is ignored. The id text of the new document or version is returned
// through stored_id.
HRESULT local_dms_connector::DocUpload2Server(int32_t save_mode, BSTR file, BSTR server, BSTR folder, BSTR title,
                                              BSTR ref, int32_t, BSTR* stored_id) {
    if (!stored_id)
        return E_POINTER;
    *stored_id = nullptr;
    return guarded("LocalDMS::DocUpload2Server", [&] {
        auto id = upload(save_mode, utf8(file), server, utf8(folder), utf8(title), ref);
        if (!id.ok())
            return report("LocalDMS::DocUpload2Server", id.error());
        return put_text(id.value().text(), stored_id);
    });
}

}  // namespace repolink

/*
 * Drives a connector-manager library loaded at run time, on behalf of one request. Each public
 * operation hands its `_here` counterpart to off_window_thread, so the connector calls run on
 * their own thread while the desktop keeps serving windows. Every `_here` method clears
 * last_failure_, creates the manager on first need through ensure_manager and init, finds the
 * named connector, calls its gateway-support or connector interface, and writes each call and its
 * result to the log. On failure it leaves a kind and an HRESULT in last_failure_. All live
 * handlers share one mutex-guarded set and one cancel flag, so cancel_requests reaches every
 * cancel interface that find_connector has seen, including those of connectors found after the
 * cancel.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "Common/ZeltGwySrv/ZeltGateWay/base/hr_text.h"
#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/conv_desktop.h"
#include "ConvUtils/debugger_output.h"
#include "platform/text/case_fold.h"
#include "platform/text/utf.h"

namespace {

constexpr char16_t manager_library[] = u"RepolinkManager.so";

// The handlers alive in this process, for the person's Cancel.
std::mutex handlers_lock;
// Filled by the constructor and emptied by the destructor. cancel_requests walks it, and each
// handler's cancellable_ list, under handlers_lock.
std::set<DMS_connector_handler*> handlers;
// Only cancel_requests sets this, and nothing in this file clears it, so once a cancel has come
// every connector watched later in the process is cancelled at once.
bool requests_cancelled = false;

// The text a record shows for an operation's string result.
std::u16string result_text(const std::u16string& result) {
    // An empty result is logged as the text "empty std::wstring()" rather than nothing, so a
    // missing answer stands out in the log.
    return result.empty() ? u"empty std::wstring()" : result;
}

// Used only in the DocUpload2Server failure record; SAVE_LOCAL or any other value prints "n/a".
const char16_t* save_mode_name(int32_t save_mode) {
    switch (save_mode) {
        case Repolink::SAVE_NEW_DOC:
            return u"SAVE_NEW_DOC";
        case Repolink::SAVE_NEW_DOC_RELATED:
            return u"SAVE_NEW_DOC_RELATED";
        case Repolink::SAVE_NEW_VERSION:
            return u"SAVE_NEW_VERSION";
        default:
            return u"n/a";
    }
}

// Callers test the returned pointer for truth, so a failed query must come back null and never
// half-filled.
zentrik::com_ptr<IRepolinkGwySupport> gateway_support(const zentrik::com_ptr<IRepolinkConnector>& connector) {
    zentrik::com_ptr<IRepolinkGwySupport> support;
    if (FAILED(connector.query(IID_IRepolinkGwySupport, support)))
        support.reset();  // a failed answer may still have left something
    return support;
}

// A present path of any kind, as the original file-exists test counts it.
bool exists_on_disk(const std::u16string& file) {
    // The error_code overload makes an unreadable path count as absent instead of throwing out of
    // the operation.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(platform::to_utf8(file)), error);
}

// The connector's own words for its latest failure, "" when it has none.
std::string failure_reason(const zentrik::com_ptr<IRepolinkConnector>& connector) {
    zentrik::com_ptr<IRepolinkFailureReason> reasons;
    zentrik::bstr reason;
    // A missing interface, a null answer or a failed call all give "", so last_failure_ then
    // carries no reason text.
    if (FAILED(connector.query(IID_IRepolinkFailureReason, reasons)) || !reasons ||
        FAILED(reasons->GetFailureReason(reason.put())))
        return {};
    return platform::to_utf8(reason.view());
}

// `value` of an out-parameter BSTR as a wide string (NULs inside kept).
std::u16string text_of(const zentrik::bstr& value) {
    return std::u16string(value.view());
}

}  // namespace

// Registers under the lock, because cancel_requests may walk the set from another thread at any
// time.
DMS_connector_handler::DMS_connector_handler(std::shared_ptr<simple_log> log) : log_(std::move(log)) {
    log_event(log_, "DMS_connector_handler::DMS_connector_handler");
    const std::lock_guard lock(handlers_lock);
    handlers.insert(this);
}

DMS_connector_handler::~DMS_connector_handler() {
    log_event(log_, "DMS_connector_handler::~DMS_connector_handler");
    {
        // The connectors' references go before their manager and library.
        const std::lock_guard lock(handlers_lock);
        handlers.erase(this);
        // Cleared while still under the lock, so a concurrent cancel_requests never calls into the
        // cancel references this handler is releasing.
        cancellable_.clear();
    }
    if (manager_) {
        // manager_ only ever holds a manager whose Initialize succeeded, because init drops it
        // otherwise. That makes this Uninitialize the counterpart of a successful Initialize(0,
        // 0).
        manager_->Uninitialize();
        manager_.reset();
    }
    // module_ goes after this, with the manager already released.
}

void DMS_connector_handler::record(const std::u16string& text) const {
    log_event(log_, platform::to_utf8(text));
}

HRESULT DMS_connector_handler::init() {
    record(u"DMS_connector_handler::init");
    // Whatever an earlier attempt left goes first, so each attempt starts afresh.
    manager_.reset();
    // The old manager was released just above, before module_ is replaced, so a manager never
    // outlives the library its code came from.
    module_ =
        CConvUtils::LoadModule(manager_library, CConvUtils::load_beside_program | CConvUtils::load_install_folder |
                                                    CConvUtils::load_install_bin | CConvUtils::load_install_plugins);
    if (!module_.loaded()) {
        debugger_output("Failed to load DML connector manager");
        return E_FAIL;
    }
    // A missing export leaves manager_ null, and the check below treats that like a failed
    // creation.
    if (auto* create_manager = module_.function<RepolinkCreateManager_fn>(RepolinkCreateManager_name))
        create_manager(manager_.put());
    if (!manager_) {
        debugger_output("Failed to aquire connector manager.");
        // Emptying module_ gives up the library, so the next ensure_manager loads it afresh.
        module_ = {};
        return E_FAIL;
    }
    const HRESULT hr = manager_->Initialize(0, 0);
    if (FAILED(hr)) {
        debugger_output("Failed to initialize connector manager.");
        // An uninitialised manager is not kept: the next operation tries again.
        manager_.reset();
        module_ = {};
        return E_FAIL;
    }
    // Returns Initialize's own success code, which ensure_manager accepts through SUCCEEDED and
    // not by comparing with S_OK.
    return hr;
}

// Creates the manager lazily, so a failed init is retried by the next operation. init fails only
// with E_FAIL, so the record reads the prefix followed by "0x80004005 (" plus the system message
// and ")", and last_failure_ becomes no_manager.
bool DMS_connector_handler::ensure_manager(const char16_t* failure_prefix) {
    if (manager_)
        return true;
    const HRESULT hr = init();
    if (SUCCEEDED(hr))
        return true;
    record(failure_prefix + hr_text(hr));
    last_failure_ = {dms_failure::kind::no_manager, hr};
    return false;
}

namespace {

// `work`'s result, worked out on a thread of its own while the windows
// stay served: a slow server never freezes them, and Cancel is heard.
template <typename Work>
auto off_window_thread(Work&& work) {
    // Built in place inside the callback, so the result type needs no default constructor. The
    // dereference below needs run_while_serving to have run the callback to completion before it
    // returns.
    std::optional<decltype(work())> result;
    current_desktop().run_while_serving([&] { result.emplace(work()); });
    return std::move(*result);
}

}  // namespace

// Each public operation only moves its `_here` counterpart off the window thread and returns that
// counterpart's result; the arguments are captured by reference.
std::shared_ptr<doc_description> DMS_connector_handler::get_file_info(const std::u16string& connector,
                                                                      const std::u16string& server,
                                                                      const std::u16string& ref) {
    return off_window_thread([&] { return get_file_info_here(connector, server, ref); });
}

std::u16string DMS_connector_handler::download_file(const std::u16string& connector, const std::u16string& server,
                                                    const std::u16string& ref) {
    return off_window_thread([&] { return download_file_here(connector, server, ref); });
}

std::u16string DMS_connector_handler::get_localfilename(const std::u16string& connector,
                                                        const std::u16string& internal_id) {
    return off_window_thread([&] { return get_localfilename_here(connector, internal_id); });
}

std::u16string DMS_connector_handler::save_file_to_DMS(int32_t save_mode, const std::u16string& file,
                                                       const std::u16string& connector, const std::u16string& server,
                                                       const std::u16string& folder, const std::u16string& title,
                                                       const std::u16string& ref) {
    return off_window_thread(
        [&] { return save_file_to_DMS_here(save_mode, file, connector, server, folder, title, ref); });
}

bool DMS_connector_handler::close_dms_file(const std::u16string& connector, const std::u16string& id) {
    return off_window_thread([&] { return close_dms_file_here(connector, id); });
}

// The flag is set under the same lock as the calls, so connectors already known are cancelled here
// and those registered later by watch_for_cancel are cancelled there. Any thread may call this,
// typically one other than the thread doing the request.
void DMS_connector_handler::cancel_requests() {
    const std::lock_guard lock(handlers_lock);
    requests_cancelled = true;
    for (DMS_connector_handler* handler : handlers)
        for (const auto& connector : handler->cancellable_)
            connector->CancelRequests();
}

// Each operation finds its connector again, so the duplicate test by raw pointer keeps one entry
// per cancel interface.
void DMS_connector_handler::watch_for_cancel(const zentrik::com_ptr<IRepolinkConnector>& connector) {
    zentrik::com_ptr<IRepolinkCancel> cancellable;
    if (FAILED(connector.query(IID_IRepolinkCancel, cancellable)) || !cancellable)
        return;
    const std::lock_guard lock(handlers_lock);
    for (const auto& known : cancellable_)
        if (known.get() == cancellable.get())
            return;
    // Checked under handlers_lock, the lock cancel_requests holds. Either that call sees this
    // entry, or this code sees the flag, so no cancel is lost.
    if (requests_cancelled)
        cancellable->CancelRequests();
    cancellable_.push_back(std::move(cancellable));
}

zentrik::com_ptr<IRepolinkConnector> DMS_connector_handler::find_connector(const std::u16string& connector) {
    if (!manager_)
        return {};
    // A failed count, or a count of zero, means no connector is found.
    int32_t count = 0;
    if (FAILED(manager_->GetConnectorCount(&count)))
        return {};
    for (int32_t index = 0; index < count; ++index) {
        zentrik::com_ptr<IRepolinkConnector> candidate;
        // A failing GetConnector ends the whole search with no connector, rather than skipping
        // that index.
        if (FAILED(manager_->GetConnector(index, candidate.put())) || !candidate)
            return {};
        zentrik::bstr name;
        // An empty requested name never matches. The comparison ignores letter case, so a request
        // for "word" finds a connector named "WORD".
        if (SUCCEEDED(candidate->GetName(name.put())) && !connector.empty() &&
            platform::equal_ignoring_case(name.view(), connector)) {
            watch_for_cancel(candidate);
            return candidate;
        }
    }
    return {};
}

std::shared_ptr<doc_description> DMS_connector_handler::get_file_info_here(const std::u16string& connector,
                                                                      const std::u16string& server,
                                                                      const std::u16string& ref) {
    // Formatted as ("connector", "server", "ref") and reused in the failure record below.
    const std::u16string arguments = u"(\"" + connector + u"\", \"" + server + u"\", \"" + ref + u"\")";
    record(u"DMS_connector_handler::get_file_info" + arguments);
    // Reset at the start of each operation, so last_failure_ always describes the latest one only.
    last_failure_ = {};
    // Returned even on failure with only ref filled in, so callers must look at name or
    // last_failure_.
    auto description = std::make_shared<doc_description>(ref);
    if (!ensure_manager(u"DMS_connector_handler::get_file_info() -> retval.name: \"\", hr = "))
        return description;

    zentrik::com_ptr<IRepolinkGwySupport> support;
    auto found = find_connector(connector);
    // With an empty ref the interface is never asked for, so a found connector leads to no_answer
    // with E_NOINTERFACE.
    if (found && !ref.empty())
        support = gateway_support(found);
    if (!found)
        last_failure_ = {dms_failure::kind::no_connector, E_FAIL};
    else if (!support)
        last_failure_ = {dms_failure::kind::no_answer, E_NOINTERFACE};
    if (support) {
        zentrik::safearray properties;
        const HRESULT hr =
            support->GetProperties(zentrik::bstr(server).get(), zentrik::bstr(ref).get(), properties.put());
        if (FAILED(hr)) {
            record(u"gwysupport->GetProperties" + arguments + u" -> " + hr_text(hr));
            last_failure_ = {dms_failure::kind::call_failed, hr, failure_reason(found)};
        } else if (properties && properties.get()->cDims == 1) {
            // Read from the first element whatever the lower bound says.
            SAFEARRAY* array = properties.get();
            // Reads cElements entries starting at lLbound, whatever that bound is: a bound of 1
            // with 3 elements reads indexes 1, 2 and 3. The 64-bit sum is cast to the index type.
            // A failed lookup stops the loop but keeps the fields already read.
            for (uint32_t i = 0; i < array->cElements; ++i) {
                BSTR_PAIR* pair = nullptr;
                if (FAILED(SafeArrayPtrOfIndex(array, static_cast<int32_t>(int64_t{array->lLbound} + i), &pair)))
                    break;
                // A null key or value counts as empty. Unknown keys are skipped, and a key that
                // repeats keeps its last value.
                const std::u16string_view key =
                    pair->key ? std::u16string_view(pair->key, SysStringLen(pair->key)) : std::u16string_view();
                const std::u16string value =
                    pair->value ? std::u16string(pair->value, SysStringLen(pair->value)) : std::u16string();
                if (key == u"name")
                    description->name = value;
                else if (key == u"extension")
                    description->extension = value;
                else if (key == u"doc_number")
                    description->doc_number = value;
                else if (key == u"version")
                    description->version = value;
                else if (key == u"folder")
                    description->folder = value;
            }
        }
    }
    // A call that succeeded but gave no name still counts as a failure: no_answer with S_OK,
    // unless an earlier failure is already recorded.
    if (description->name.empty() && last_failure_.what == dms_failure::kind::none)
        last_failure_ = {dms_failure::kind::no_answer, S_OK};
    record(u"DMS_connector_handler::get_file_info() -> retval.name: " + result_text(description->name));
    return description;
}

std::u16string DMS_connector_handler::download_file_here(const std::u16string& connector, const std::u16string& server,
                                                    const std::u16string& ref) {
    const std::u16string arguments = u"(\"" + connector + u"\", \"" + server + u"\", \"" + ref + u"\")";
    record(u"DMS_connector_handler::download_file(\"" + connector + u"\", \"" + server + u"\", \"" + ref + u"\", 2)");
    last_failure_ = {};
    if (!ensure_manager(u"DMS_connector_handler::download_file() -> "))
        return {};

    std::u16string result;
    if (auto found = find_connector(connector)) {
        // The selection is begun before SelectDocItem asks for the document.
        found->BeginSelection(0);  // its result is of no concern here
        if (auto support = gateway_support(found)) {
            zentrik::bstr internal_id;
            HRESULT hr =
                support->SelectDocItem(zentrik::bstr(server).get(), zentrik::bstr(ref).get(), internal_id.put());
            if (FAILED(hr)) {
                record(u"gwysupport->SelectDocItem" + arguments + u" -> hr = " + hr_text(hr));
                last_failure_ = {dms_failure::kind::call_failed, hr, failure_reason(found)};
            }
            // A null id ends the operation even when SelectDocItem succeeded, as no_answer. After
            // a failed call, call_failed stays instead. It returns before the closing record.
            if (!internal_id) {
                record(u"gwysupport->SelectDocItem" + arguments + u" -> ERROR, internalId = nullptr!");
                if (last_failure_.what == dms_failure::kind::none)
                    last_failure_ = {dms_failure::kind::no_answer, S_OK};
                return {};
            }
            // The id is kept even if DocOpen fails below, so the caller gets the id together with
            // a call_failed in last_failure_.
            result = text_of(internal_id);
            hr = support->DocOpen(internal_id.get(), Repolink::OPEN_READONLY);
            if (FAILED(hr)) {
                record(u"gwysupport->DocOpen(\"" + result + u"\", Repolink::OPEN_READONLY) -> hr = " + hr_text(hr));
                last_failure_ = {dms_failure::kind::call_failed, hr, failure_reason(found)};
            }
        } else {
            last_failure_ = {dms_failure::kind::no_answer, E_NOINTERFACE};
        }
    } else {
        last_failure_ = {dms_failure::kind::no_connector, E_FAIL};
    }
    record(u"DMS_connector_handler::download_file() -> " + result_text(result));
    return result;
}

std::u16string DMS_connector_handler::get_localfilename_here(const std::u16string& connector,
                                                        const std::u16string& internal_id) {
    const std::u16string arguments = u"(\"" + connector + u"\", \"" + internal_id + u"\")";
    record(u"DMS_connector_handler::get_localfilename" + arguments);
    last_failure_ = {};
    if (!ensure_manager(u"DMS_connector_handler::get_localfilename() -> "))
        return {};

    zentrik::bstr path;
    auto found = find_connector(connector);
    // A found connector with an empty internal_id makes no call, and the empty path becomes
    // no_answer with S_OK below.
    if (found && !internal_id.empty()) {
        const HRESULT hr = found->GetLocalFileName(zentrik::bstr(internal_id).get(), path.put());
        if (FAILED(hr)) {
            record(u"DMS_connector_handler::get_localfilename" + arguments + u" -> " + hr_text(hr));
            last_failure_ = {dms_failure::kind::call_failed, hr, failure_reason(found)};
        }
    } else if (!found) {
        last_failure_ = {dms_failure::kind::no_connector, E_FAIL};
    }
    const std::u16string result = text_of(path);
    if (result.empty() && last_failure_.what == dms_failure::kind::none)
        last_failure_ = {dms_failure::kind::no_answer, S_OK};
    record(u"DMS_connector_handler::get_localfilename() -> " + result_text(result));
    return result;
}

std::u16string DMS_connector_handler::save_file_to_DMS_here(int32_t save_mode, const std::u16string& file,
                                                       const std::u16string& connector, const std::u16string& server,
                                                       const std::u16string& folder, const std::u16string& title,
                                                       const std::u16string& ref) {
    record(u"DMS_connector_handler::save_file_to_DMS(\"" + file + u"\", \"" + connector + u"\", \"" + server +
           u"\", \"" + folder + u"\", \"" + title + u"\", \"" + ref + u"\")");
    last_failure_ = {};
    if (!ensure_manager(u"DMS_connector_handler::save_file_to_DMS() -> "))
        return {};

    zentrik::bstr stored_id;
    auto found = find_connector(connector);
    // A missing file is reported as call_failed with HRESULT_FROM_WIN32(2) and no reason text,
    // without asking the connector.
    if (!found)
        last_failure_ = {dms_failure::kind::no_connector, E_FAIL};
    else if (!exists_on_disk(file))
        last_failure_ = {dms_failure::kind::call_failed, HRESULT_FROM_WIN32(2)};
    // Without the gateway-support interface nothing is uploaded and no failure is set, so the
    // empty id becomes no_answer with S_OK below.
    if (found && exists_on_disk(file)) {
        if (auto support = gateway_support(found)) {
            const HRESULT hr = support->DocUpload2Server(
                save_mode, zentrik::bstr(file).get(), zentrik::bstr(server).get(), zentrik::bstr(folder).get(),
                zentrik::bstr(title).get(), zentrik::bstr(ref).get(), 0, stored_id.put());
            if (FAILED(hr)) {
                record(u"gwysupport->DocUpload2Server(" + std::u16string(save_mode_name(save_mode)) + u", \"" + file +
                       u"\", \"" + server + u"\", \"" + folder + u"\", \"" + title + u"\", \"" + ref +
                       u"\", ...) -> hr = " + hr_text(hr));
                last_failure_ = {dms_failure::kind::call_failed, hr, failure_reason(found)};
            }
        }
    }
    // On success this is the stored PDF's identifier from DocUpload2Server; on any failure it is
    // empty.
    const std::u16string result = text_of(stored_id);
    if (result.empty() && last_failure_.what == dms_failure::kind::none)
        last_failure_ = {dms_failure::kind::no_answer, S_OK};
    record(u"DMS_connector_handler::save_file_to_DMS() -> " + result_text(result));
    return result;
}

bool DMS_connector_handler::close_dms_file_here(const std::u16string& connector, const std::u16string& id) {
    record(u"DMS_connector_handler::close_dms_file(\"" + connector + u"\", \"" + id + u"\")");
    last_failure_ = {};
    if (!ensure_manager(u"DMS_connector_handler::close_dms_file() -> "))
        return false;

    // Starting at E_FAIL makes a missing connector, or an empty id, count as failed without any
    // call. A found connector with an empty id then gives call_failed with E_FAIL and the
    // connector's reason.
    HRESULT hr = E_FAIL;
    auto found = find_connector(connector);
    if (found && !id.empty())
        hr = found->CloseDocument(zentrik::bstr(id).get(), 0);
    if (!found)
        last_failure_ = {dms_failure::kind::no_connector, hr};
    else if (FAILED(hr))
        last_failure_ = {dms_failure::kind::call_failed, hr, failure_reason(found)};
    // On success the record ends in "S_OK", otherwise in the hexadecimal code and its system
    // message.
    record(u"DMS_connector_handler::close_dms_file() -> " + hr_text(hr));
    return SUCCEEDED(hr);
}

#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "include/zentrik/connector_parts.h"
#include "include/zentrik/repolink.h"
#include "suite/RepolinkManager/local_dms/open_copies.h"
#include "suite/connectors/webdav/dav_store.h"
#include "suite/connectors/webdav/document_time.h"

namespace webdav {

// The connector "WebDAV": a document store on a WebDAV server (see
// dav_store.h) behind the connector and gateway-support entries, written
// against the public SDK alone. The server address is the store's
// collection URL; a reference's "id" names the document ("DB!1000.2", or
// "DB!1000" for the latest version). Every failure is an HRESULT:
//   not found (404)              0x80070002
//   401/403, a refused netrc     0x80070005 E_ACCESSDENIED
//   server unreachable           0x800704C9 ERROR_CONNECTION_REFUSED
//   TLS failure                  0x80072F8F
//   past WebDAVTimeoutSeconds    0x800705B4 ERROR_TIMEOUT (for all of a document's requests)
//   cancelled (IRepolinkCancel)  0x800704C7 ERROR_CANCELLED
//   507                          0x80070070
//   more than announced, damaged 0x8007000D ERROR_INVALID_DATA
//   409, 412, 5xx, anything else E_FAIL
// with its reason (never a password) in the diagnostics library
// (VEXAL_LOG=86), and in the person's words through
// IRepolinkFailureReason. An exception never leaves an entry.
//
// DocOpen copies the version into the per-user DMS cache that LocalDMS
// uses, GetLocalFileName gives the copy's path, CloseDocument removes it
// (local_dms/open_copies.h: a copy belongs to its server and id). Copies
// still open when the connector is released are removed then.
// Used from one thread at a time; CancelRequests from any.
class webdav_connector final : public IRepolinkConnector {
public:
    static constexpr char16_t connector_name[] = u"WebDAV";

    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override;
    HRESULT GetName(BSTR* name) override;
    HRESULT BeginSelection(int32_t flags) override;
    HRESULT CloseDocument(BSTR id, int32_t flags) override;
    HRESULT GetLocalFileName(BSTR internal_id, BSTR* path) override;

    HRESULT GetProperties(BSTR server, BSTR ref, SAFEARRAY** properties);
    HRESULT SelectDocItem(BSTR server, BSTR ref, BSTR* internal_id);
    HRESULT DocUpload2Server(int32_t save_mode, BSTR file, BSTR server, BSTR folder, BSTR title, BSTR ref,
                             int32_t flags, BSTR* stored_id);
    HRESULT DocOpen(BSTR internal_id, int32_t open_mode);

    HRESULT CancelRequests() {
        cancelled_ = true;
        return S_OK;
    }

private:
    ~webdav_connector();

    // Logs a failure, keeps its reason for the person and gives its HRESULT.
    HRESULT report(const char* operation, const dav_error& error);
    // Runs one entry's body: no exception leaves, and the reason of an
    // earlier failure is gone.
    template <typename Body>
    HRESULT guarded(const char* operation, Body&& body);

    // The store at `server`, opened once and kept, so its connection serves
    // every later call.
    dav_result<dav_store*> store_at(const std::string& server);

    std::atomic<uint32_t> references_{1};
    zentrik::gwy_support_part<webdav_connector> support_{*this};
    zentrik::failure_reason_part<webdav_connector> reason_{*this};
    zentrik::cancel_part<webdav_connector> cancel_{*this};
    std::atomic<bool> cancelled_{false};  // read by the requests of every store
    document_time time_;
    unsigned uploads_ = 0;
    std::map<std::string, std::unique_ptr<dav_store>> stores_;  // server address -> its open store
    local_dms::open_copies copies_;                             // keyed by server address and internal id
};

}  // namespace webdav

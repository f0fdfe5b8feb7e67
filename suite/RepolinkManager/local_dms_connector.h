#pragma once

#include "include/zentrik/connector_parts.h"
#include "include/zentrik/repolink.h"
#include "suite/RepolinkManager/com_object.h"
#include "suite/RepolinkManager/local_dms/open_copies.h"

namespace repolink {

// The built-in connector "LocalDMS": the local document library (see
// local_dms/store.h) behind the connector and gateway-support entries.
// The server address is the store folder (an absolute path or a file://
// URL); a reference's "id" names the document ("DB!1000.2", or "DB!1000"
// for the latest version). Every failure is an HRESULT (failure_report.h)
// with its reason in the diagnostics library, and in the person's words
// (which store, library or document is missing) through
// IRepolinkFailureReason; an exception never leaves an entry.
//
// SelectDocItem remembers which store an internal id came from, DocOpen
// copies that version into the per-user cache, GetLocalFileName gives the
// copy's path and CloseDocument removes it (local_dms/open_copies.h: a
// copy belongs to its store and id). Copies still open when the connector
// is released are removed then. Used from one thread.
class local_dms_connector : public com_object<IRepolinkConnector> {
public:
    static constexpr char16_t connector_name[] = u"LocalDMS";

    HRESULT QueryInterface(REFIID iid, void** out) override;
    HRESULT GetName(BSTR* name) override;
    HRESULT BeginSelection(int32_t flags) override;
    HRESULT CloseDocument(BSTR id, int32_t flags) override;
    HRESULT GetLocalFileName(BSTR internal_id, BSTR* path) override;

    // The gateway-support entries, reached through QueryInterface.
    HRESULT GetProperties(BSTR server, BSTR ref, SAFEARRAY** properties);
    HRESULT SelectDocItem(BSTR server, BSTR ref, BSTR* internal_id);
    HRESULT DocUpload2Server(int32_t save_mode, BSTR file, BSTR server, BSTR folder, BSTR title, BSTR ref,
                             int32_t flags, BSTR* stored_id);
    HRESULT DocOpen(BSTR internal_id, int32_t open_mode);

private:
    ~local_dms_connector() override;

    // Logs a failure, keeps its reason for the person and gives its HRESULT.
    HRESULT report(const char* operation, const local_dms::store_error& error);
    // Runs one entry's body: no exception leaves, and the reason of an
    // earlier failure is gone.
    template <typename Body>
    HRESULT guarded(const char* operation, Body&& body);

    zentrik::gwy_support_part<local_dms_connector> support_{*this};
    zentrik::failure_reason_part<local_dms_connector> reason_{*this};
    local_dms::open_copies copies_;  // keyed by store folder and internal id
};

}  // namespace repolink

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/ZeltGwySrv/ZeltGateWay/base/doc_description.h"
#include "Common/ZeltGwySrv/ZeltGateWay/dms/dms_failure.h"
#include "ConvUtils/simple_log.h"
#include "include/zentrik/repolink.h"
#include "platform/library/shared_library.h"

// The gateway's road to the document management system: it loads the
// connector manager library RepolinkManager.so, picks the connector a
// request names and offers the tasks five document operations. Each
// operation writes an entry record and an exit record (or, when the manager
// cannot be had, a failure record) into the log, or to the diagnostics
// library when the handler holds no log.
//
// Nothing is loaded at creation; the first document operation calls init,
// and after a failed init the next one tries again. Destruction
// uninitialises and releases the manager, then unloads the library.
// Each operation runs on a thread of its own while the windows stay served
// (conv_desktop::run_while_serving), one at a time.
class DMS_connector_handler {
public:
    explicit DMS_connector_handler(std::shared_ptr<simple_log> log);
    virtual ~DMS_connector_handler();

    DMS_connector_handler(const DMS_connector_handler&) = delete;
    DMS_connector_handler& operator=(const DMS_connector_handler&) = delete;

    // Loads the library (beside the program, then the install folder, its
    // "bin" and "bin/Plug-ins"), creates the manager and initialises it.
    // E_FAIL, with a line on the debugger output, when any step fails; then
    // nothing is kept. Otherwise the manager's own result.
    HRESULT init();

    // The document's description: `ref` always, and the DMS's "name",
    // "extension", "doc_number", "version" and "folder" when the connector
    // gave them. Never empty.
    std::shared_ptr<doc_description> get_file_info(const std::u16string& connector, const std::u16string& server,
                                                   const std::u16string& ref);

    // Opens the document read-only in the DMS; its internal id, or empty.
    // The id is returned also when only the opening itself failed.
    std::u16string download_file(const std::u16string& connector, const std::u16string& server,
                                 const std::u16string& ref);

    // The local file of an opened document, or empty.
    std::u16string get_localfilename(const std::u16string& connector, const std::u16string& internal_id);

    // Stores `file` (which must exist) by `save_mode` (Repolink::SAVE_*);
    // the stored document's identifier, or empty.
    std::u16string save_file_to_DMS(int32_t save_mode, const std::u16string& file, const std::u16string& connector,
                                    const std::u16string& server, const std::u16string& folder,
                                    const std::u16string& title, const std::u16string& ref);

    // Closes an opened or stored document; true when the close succeeded.
    bool close_dms_file(const std::u16string& connector, const std::u16string& id);

    // The manager's connector whose name equals `connector` without regard
    // to case, or none (also for an empty name, and before init).
    zentrik::com_ptr<IRepolinkConnector> find_connector(const std::u16string& connector);

    // Why the latest of the five document operations gave nothing (a
    // description without name, an empty id or path, a failed close);
    // kind::none after one that answered.
    const dms_failure& last_failure() const { return last_failure_; }

    // The person's Cancel: every connector of every handler in this process
    // that can end its requests (IRepolinkCancel) does so, the running one
    // within a second; connectors picked later are told at once. Closing
    // documents goes on. Safe from any thread.
    static void cancel_requests();

private:
    // The operations above, on the calling thread.
    std::shared_ptr<doc_description> get_file_info_here(const std::u16string& connector, const std::u16string& server,
                                                        const std::u16string& ref);
    std::u16string download_file_here(const std::u16string& connector, const std::u16string& server,
                                      const std::u16string& ref);
    std::u16string get_localfilename_here(const std::u16string& connector, const std::u16string& internal_id);
    std::u16string save_file_to_DMS_here(int32_t save_mode, const std::u16string& file,
                                         const std::u16string& connector, const std::u16string& server,
                                         const std::u16string& folder, const std::u16string& title,
                                         const std::u16string& ref);
    bool close_dms_file_here(const std::u16string& connector, const std::u16string& id);

    // Runs init when there is no manager yet. False, with the operation's
    // failure record `failure_prefix` + hr_text, when init failed.
    bool ensure_manager(const char16_t* failure_prefix);
    // `connector` hears of a Cancel, now or later.
    void watch_for_cancel(const zentrik::com_ptr<IRepolinkConnector>& connector);
    void record(const std::u16string& text) const;

    // Declared in the order of acquisition: the manager goes before its library.
    platform::shared_library module_;
    zentrik::com_ptr<IRepolinkManager> manager_;
    std::shared_ptr<simple_log> log_;
    dms_failure last_failure_;
    std::vector<zentrik::com_ptr<IRepolinkCancel>> cancellable_;  // guarded by the handlers' lock
};

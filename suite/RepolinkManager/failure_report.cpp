/*
 * Turns local store failures into HRESULTs and writes their text as error lines to the diagnostics
 * library; report does both for the usual failure path.
 */
#include "suite/RepolinkManager/failure_report.h"

#include "suite/VexalDiag/VexalDiag.h"

namespace repolink {

HRESULT hresult_of(const local_dms::store_error& error) {
    using local_dms::failure_kind;
    switch (error.kind) {
        case failure_kind::not_found:
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        case failure_kind::invalid_argument:
            return E_INVALIDARG;
        case failure_kind::name_too_long:
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        case failure_kind::corrupt:
            return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
        case failure_kind::access_denied:
            return E_ACCESSDENIED;
        case failure_kind::no_space:
            return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        // failed leaves the switch and ends as the generic E_FAIL, as does any kind not listed.
        case failure_kind::failed:
            break;
    }
    return E_FAIL;
}

void log_failure(const char* operation, const std::string& text) {
    // The line is formatted only when the module's logging is on, so with logging off a failure
    // costs just this check.
    if (isVexalLogEnabled(diag_module))
        VexalLogPrintAll(diag_module, vexalLogError, __FILE__, __LINE__, "%s: %s", operation, text.c_str());
}

HRESULT report(const char* operation, const local_dms::store_error& error) {
    log_failure(operation, error.text);
    return hresult_of(error);
}

}  // namespace repolink

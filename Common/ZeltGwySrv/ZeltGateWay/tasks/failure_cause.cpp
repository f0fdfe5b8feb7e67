/*
 * Turns recorded DMS, conversion and merge failures into one-line UTF-8 causes for a person, each
 * ending with a next step where one fits. dms_cause picks by the failure's kind. Set-up problems
 * point to the doctor step. A failed call goes to store_refusal, which maps a few HRESULTs to
 * fixed wording and otherwise prefers the connector's own reason.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/failure_cause.h"

#include "Common/ZeltGwySrv/ZeltGateWay/base/hr_text.h"
#include "platform/text/utf.h"

namespace {

constexpr HRESULT not_found = HRESULT_FROM_WIN32(2);
constexpr HRESULT path_not_found = HRESULT_FROM_WIN32(3);
constexpr HRESULT disk_full = HRESULT_FROM_WIN32(112);
constexpr HRESULT damaged = HRESULT_FROM_WIN32(1392);
constexpr HRESULT invalid_data = HRESULT_FROM_WIN32(13);
constexpr HRESULT unreachable = HRESULT_FROM_WIN32(1225);
constexpr HRESULT secure_channel_failed = static_cast<HRESULT>(0x80072F8F);

// The connector's own words where it gave some, else what the HRESULT says.
std::string store_refusal(HRESULT hr, const std::string& reason) {
    // said() gives the connector's reason when there is one, else the fixed text; prefixes and
    // next steps are added either way. For example, not_found with reason "no such library" yields
    // "not found: no such library; check the link".
    const auto said = [&](const char* otherwise) { return reason.empty() ? std::string(otherwise) : reason; };
    switch (hr) {
        case not_found:
        case path_not_found:
            return "not found: " + said("the document store, its library or the document does not exist") +
                   "; check the link";
        // No next step is appended here, so a reason "locked" comes back as just "locked".
        case E_ACCESSDENIED:
            return said("the document store refused access (a store must belong to you or root and not be writable "
                        "by others, unless it is listed in TrustedStores); check the store's permissions");
        case damaged:
        case invalid_data:
            return said("the document store is damaged") + "; check it (zdms check)";
        // The connector's reason is ignored: a full disk always gets this wording.
        case disk_full:
            return "the disk is full; make room and try again";
        case unreachable:
            return said("the document store's server cannot be reached") + "; check the network and the link";
        case secure_channel_failed:
            return said("the secure connection to the document store failed") + "; check its certificate";
        // Any other code gives the reason alone, or the HRESULT's text when there is none.
        default:
            return reason.empty() ? "the document store answered " + hr_text_utf8(hr) : reason;
    }
}

}  // namespace

std::string dms_cause(const dms_failure& failure, const std::u16string& connector) {
    switch (failure.what) {
        case dms_failure::kind::no_manager:
            return std::string("the connector manager (RepolinkManager.so) could not be loaded; ") + run_doctor_step;
        case dms_failure::kind::no_connector:
            return "no connector called '" + platform::to_utf8(connector) + "' is installed; check the link or " +
                   run_doctor_step;
        case dms_failure::kind::call_failed:
            return store_refusal(failure.hr, failure.reason);
        // These, and any value not listed, leave the switch and get the generic text below.
        case dms_failure::kind::no_answer:
        case dms_failure::kind::none:
            break;
    }
    return "the connector gave no answer";
}

std::string conversion_cause(const conversion_failure& failure) {
    switch (failure.what) {
        case conversion_failure::kind::setup:
        case conversion_failure::kind::document:
            return "not converted: " + failure.reason;
        // A cancelled conversion reads only "cancelled", with no "not converted" prefix.
        case conversion_failure::kind::cancelled:
            return "cancelled";
        case conversion_failure::kind::none:
            break;
    }
    return "not converted";
}

std::string merge_cause(const std::string& reason) {
    // With reason "bad header" this gives "the PDFs could not be merged: bad header; nothing was
    // stored; run ZeltGateWay doctor".
    return "the PDFs could not be merged: " + reason + "; nothing was stored; " + run_doctor_step;
}

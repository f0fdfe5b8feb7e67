/*
 * Runs the WebDAV check by loading webdav_doctor_check.so from beside this program and calling its
 * exported entry, which fills in the finding. A module that will not load, or lacks the entry,
 * becomes a finding whose fix is the reinstall command.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"

#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/suite_folder.h"
#include "Common/ZeltGwySrv/ZeltGateWay/doctor/webdav_doctor_check.h"
#include "ConvUtils/CConvUtils.h"
#include "platform/text/utf.h"

namespace {

constexpr char subject[] = "WebDAV server";
constexpr char module_name[] = "webdav_doctor_check.so";

}  // namespace

finding check_webdav_server() {
    // Loaded for this check only (see webdav_check_module.cpp).
    const platform::shared_library module =
        CConvUtils::LoadModule(platform::to_utf16(module_name), CConvUtils::load_beside_program);
    if (!module.loaded())
        return wrong(subject,
                     std::string(module_name) +
                         " beside this program is missing or does not load: WebDAV stores "
                         "cannot be checked",
                     reinstall_command());
    auto* check = module.function<webdav_doctor_check_entry>("webdav_doctor_check");
    if (check == nullptr)
        return wrong(subject, std::string(module_name) + " lacks webdav_doctor_check", reinstall_command());
    finding result;
    // The module overwrites the default finding through this pointer.
    check(&result);
    return result;
}

/*
 * Checks "InstallPath" the way the gateway reads it. It must be set, fit a 260-character buffer,
 * end with "/", resolve to this program's folder and hold the four files started from it. A
 * failure returns a problem with either a zreg command that points the value at this program's
 * folder or a reinstall command; success reports the path.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"

#include <filesystem>
#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/suite_folder.h"
#include "ConvUtils/CConvUtils.h"
#include "platform/filesystem/filesystem.h"
#include "platform/text/utf.h"

namespace {

constexpr char subject[] = "install path";

// What the gateway finds through "InstallPath": the programs it starts and
// the connector manager.
constexpr const char* started_from_install_folder[] = {"drennet", "zeltassist", "Analytics", "RepolinkManager.so"};

// Folders are compared after resolving both paths, so different spellings of one folder match; if
// either cannot be resolved they count as different.
bool same_folder(const std::string& a, const std::string& b) {
    const auto resolved_a = platform::resolved_path(a);
    const auto resolved_b = platform::resolved_path(b);
    return resolved_a.ok() && resolved_b.ok() && resolved_a.value() == resolved_b.value();
}

}  // namespace

finding check_install_path() {
    const std::string own = suite_folder();
    const std::string set_command =
        "zreg add \"HKLM\\Software\\Zentrik\\PDF\\V1\" /v InstallPath /d \"" + own + "\" /f";
    // Read as the gateway reads it, into a buffer of the size its callers use.
    char16_t buffer[260];
    uint32_t size = 260;
    // The message is chosen by the size ReadInstallPath leaves behind: 0 reads as unset, anything
    // else as too long for the buffer.
    if (!CConvUtils::ReadInstallPath(buffer, size, 1)) {
        return wrong(subject,
                     size == 0 ? "\"InstallPath\" is not set: the gateway cannot find the programs it starts"
                               : "\"InstallPath\" is longer than 259 characters: the gateway cannot use it",
                     set_command);
    }
    const std::string path = platform::to_utf8(buffer);
    if (path.back() != '/')
        return wrong(subject, "\"InstallPath\" " + path + " lacks its final \"/\"", set_command);
    if (!same_folder(path, own))
        return wrong(subject, "\"InstallPath\" names " + path + ", but this program runs from " + own, set_command);
    std::string missing;
    for (const char* name : started_from_install_folder) {
        if (!std::filesystem::exists(path + name))
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    if (!missing.empty())
        return wrong(subject, "the install folder " + path + " lacks " + missing, reinstall_command());
    return in_order(subject, path);
}

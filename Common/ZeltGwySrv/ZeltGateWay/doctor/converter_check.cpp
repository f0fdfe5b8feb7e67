/*
 * Checks the resident converter in the order a conversion depends on it: the three suite programs
 * must be executable, the office library readable, and `drennet /status` must exit 0 within ten
 * seconds. The first failing step becomes the finding, with a reinstall or package command.
 * Otherwise the first line of the status output becomes the detail.
 */
#include <unistd.h>

#include <chrono>
#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"
#include "Common/ZeltGwySrv/ZeltGateWay/doctor/suite_folder.h"
#include "platform/process/program_output.h"

namespace {

constexpr char subject[] = "converter";

// The office library LibreOfficeKit loads, in the office drennet-worker uses.
constexpr char office_library[] = "/usr/lib/libreoffice/program/libmergedlo.so";

}  // namespace

finding check_resident_converter() {
    const std::string folder = suite_folder();
    for (const char* program : {"drennet", "drennet-server", "drennet-worker"})
        if (::access((folder + program).c_str(), X_OK) != 0)
            return wrong(subject, folder + program + " is missing: documents cannot become PDFs", reinstall_command());
    if (::access(office_library, R_OK) != 0)
        return wrong(subject,
                     std::string(office_library) + " is missing: the resident converter cannot start LibreOffice",
                     "apt-get install libreoffice-core-nogui");
    // drennet asks the server the way a conversion would reach it.
    const auto status = platform::run_for_output({folder + "drennet", "/status"}, std::chrono::seconds(10));
    // A run that could not start or did not finish reports its error text; a run that ended
    // reports its nonzero exit status.
    if (!status.ok() || status.value().status != 0)
        return wrong(
            subject,
            "drennet /status fails (" +
                (status.ok() ? "exit status " + std::to_string(status.value().status) : status.error().text()) + ")",
            reinstall_command());
    std::string first = status.value().text.substr(0, status.value().text.find('\n'));
    // No server running is still in order; the detail only adds what happens next.
    if (first == "no converter running")
        first += ": the first conversion starts one";
    return in_order(subject, first);
}

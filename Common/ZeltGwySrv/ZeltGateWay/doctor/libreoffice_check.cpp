#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/filesystem/filesystem.h"
#include "platform/process/program_output.h"
#include "platform/sandbox/sandbox.h"

namespace {

constexpr char subject[] = "LibreOffice";

// The office program as the print program (drennet) starts it.
std::string office_program() {
    const char* chosen = std::getenv("DRENNET_SOFFICE");
    return chosen && *chosen ? chosen : "/usr/bin/soffice";
}

// The parts office documents need, by a library each part installs into
// LibreOffice's program folder.
struct office_part {
    const char* name;
    const char* library;
    const char* package;
};
constexpr office_part office_parts[] = {
    {"Writer", "libswlo.so", "libreoffice-writer-nogui"},
    {"Calc", "libsclo.so", "libreoffice-calc-nogui"},
    {"Draw and Impress", "libsdlo.so", "libreoffice-draw-nogui libreoffice-impress-nogui"},
};

std::string all_packages() {
    std::string packages = "apt-get install";
    for (const office_part& part : office_parts)
        packages += std::string(" ") + part.package;
    return packages;
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace

finding check_libreoffice() {
    const std::string program = office_program();
    const auto resolved = platform::resolved_path(program);
    if (!resolved.ok())
        return wrong(subject, program + " is missing: documents cannot become PDFs", all_packages());
    // A start of its own answers whether it runs at all; a broken install
    // fails here rather than in the middle of a conversion. Its start
    // script needs the system's tools, so it gets the environment the
    // sandbox gives it in a conversion, not ours (whose PATH may be empty).
    const char* home = std::getenv("HOME");
    const auto version = platform::run_for_output({program, "--version"}, std::chrono::seconds(60),
                                                  platform::sandbox_environment(home && *home ? home : "/"));
    if (!version.ok() || version.value().status != 0) {
        const std::string why =
            version.ok() ? "exit status " + std::to_string(version.value().status) : version.error().text();
        return wrong(subject, program + " does not run (" + why + ")",
                     "apt-get install --reinstall libreoffice-core-nogui");
    }
    const std::filesystem::path folder = std::filesystem::path(resolved.value()).parent_path();
    std::string missing;
    std::string packages = "apt-get install";
    for (const office_part& part : office_parts) {
        if (std::filesystem::exists(folder / part.library))
            continue;
        missing += (missing.empty() ? "" : ", ") + std::string(part.name);
        packages += std::string(" ") + part.package;
    }
    if (!missing.empty())
        return wrong(subject, "LibreOffice lacks " + missing + ": such documents cannot become PDFs", packages);
    return in_order(subject, first_line(version.value().text) + " (" + program + ")");
}

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/doctor.h"

#include <functional>
#include <vector>

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"

bool run_doctor(std::FILE* out) {
    const std::vector<std::function<finding()>> checks = {
        check_libreoffice, check_fonts,          check_imaging_library, check_pdf_engine,
        check_port,        check_scheme_handler, check_install_path,    check_registry_values,
    };
    int problems = 0;
    for (const auto& check : checks) {
        const finding found = check();
        std::fprintf(out, "%-8s %-16s %s\n", found.ok ? "ok" : "PROBLEM", found.subject.c_str(), found.detail.c_str());
        if (!found.ok) {
            ++problems;
            std::fprintf(out, "%-8s %-16s fix: %s\n", "", "", found.fix.c_str());
        }
        std::fflush(out);  // each line as soon as its check is done
    }
    if (problems == 0)
        std::fprintf(out, "Everything is in order.\n");
    else
        std::fprintf(out, "%d problem%s found.\n", problems, problems == 1 ? "" : "s");
    return problems == 0;
}

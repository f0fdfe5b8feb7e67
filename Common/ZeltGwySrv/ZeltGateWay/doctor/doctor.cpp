/*
 * Runs the checks in the fixed order of the vector and prints each finding as a padded line: the
 * verdict word in eight columns, the subject in sixteen, then the detail. A second, indented line
 * carries the fix or optional command when there is one. Problems are counted and summed up on the
 * last line.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/doctor/doctor.h"

#include <functional>
#include <vector>

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"

namespace {

const char* verdict_word(finding::verdict state) {
    switch (state) {
        case finding::verdict::ok:
            return "ok";
        case finding::verdict::information:
            return "info";
        case finding::verdict::problem:
            return "PROBLEM";
    }
    // Reached only for a value outside the enumeration; the verdict column is then printed blank.
    return "";
}

}  // namespace

bool run_doctor(std::FILE* out) {
    const std::vector<std::function<finding()>> checks = {
        check_libreoffice, check_sandbox, check_fonts, check_resident_converter, check_messages, check_imaging_library,
        check_pdf_engine, check_port, check_scheme_handler, check_install_path, check_registry_values,
        check_webdav_server,
    };
    int problems = 0;
    for (const auto& check : checks) {
        const finding found = check();
        std::fprintf(out, "%-8s %-16s %s\n", verdict_word(found.state), found.subject.c_str(), found.detail.c_str());
        if (found.is_problem())
            ++problems;
        if (!found.fix.empty())
            std::fprintf(out, "%-8s %-16s %s %s\n", "", "",
                         found.is_problem() ? "fix:" : "optional:", found.fix.c_str());
        std::fflush(out);  // each line as soon as its check is done
    }
    if (problems == 0)
        std::fprintf(out, "Everything is in order.\n");
    else
        std::fprintf(out, "%d problem%s found.\n", problems, problems == 1 ? "" : "s");
    return problems == 0;
}

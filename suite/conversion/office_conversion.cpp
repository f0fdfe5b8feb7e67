/*
 * Converts a document to PDF by running LibreOffice headless inside the sandbox, and turns each
 * way that run can end into either the PDF's path or a drennet_outcome. convert_with_office first
 * gives the run its own profile folder in `work`, seeded from the template or left empty, and then
 * calls run_office. run_office creates "out" and the log, builds soffice's arguments and runs them
 * through run_sandboxed. It then reads the exit and the log to name the cause. The helpers in the
 * anonymous namespace only read what a finished run left behind.
 */
#include "suite/conversion/office_conversion.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/filesystem/filesystem.h"
#include "platform/process/process.h"
#include "platform/sandbox/sandbox.h"
#include "platform/text/file_url.h"
#include "suite/conversion/convert_policy.h"
#include "suite/conversion/profile_template.h"
#include "suite/conversion/sandboxed_run.h"
#include "suite/conversion/temp_space.h"

namespace {

namespace fs = std::filesystem;

// What LibreOffice said last: its "Error: ..." line when there is one,
// else its last line; its warning about Java helps nobody.
std::string last_message(const std::string& log) {
    // A log that cannot be opened ends the loop at once and yields "".
    std::ifstream in(log);
    std::string last;
    std::string error;
    for (std::string line; std::getline(in, line);) {
        // Skipped lines never become `last`, so a trailing Java warning cannot hide the real
        // message.
        if (line.empty() || line.find("javaldx") != std::string::npos)
            continue;
        last = line;
        // A later "Error" line replaces an earlier one, so the last error wins over any lines
        // after it.
        if (line.starts_with("Error"))
            error = line;
    }
    return error.empty() ? last : error;
}

// bwrap's own failure, which it reports before anything runs inside: its
// first line when that is one of bwrap's, else "".
std::string sandbox_failure(const std::string& log) {
    std::ifstream in(log);
    std::string first;
    std::getline(in, first);
    // A missing or empty log leaves `first` empty, which gives "".
    return first.starts_with("bwrap: ") ? first : std::string();
}

// Example: text "x" with reason "r" gives "x (r)"; an empty reason leaves "x" unchanged.
std::string with_reason(std::string text, const std::string& reason) {
    return reason.empty() ? text : text + " (" + reason + ")";
}

// What LibreOffice left under a PDF's name in `folder`, whatever it is
// (take_office_pdf takes only a regular file), or "".
std::string made_pdf(const std::string& folder) {
    std::error_code error;
    // The error_code overload turns a missing folder into an empty loop and so "". The first
    // ".pdf" entry in directory order is returned.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".pdf")
            return entry.path();
    }
    return {};
}

std::string file_name(const std::string& path) {
    // With no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    // "/a/b.docx" gives "b.docx".
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

platform::result<std::string, drennet_outcome> run_office(const std::string& source, const office_format* format,
                                                          const std::string& work, const std::string& profile) {
    const std::string out = work + "/out";
    const std::string log = work + "/soffice.log";
    // mkdir fails when "out" already exists, so each work folder holds one run's output.
    if (::mkdir(out.c_str(), 0700) < 0)
        return drennet_outcome{drennet_no_office, platform::last_error("mkdir(" + out + ")").text()};
    const std::string program = soffice_program();
    // Resolving the program up front reports a missing soffice as drennet_no_office before any
    // sandbox starts.
    const auto resolved = platform::resolved_path(program);
    if (!resolved.ok())
        return drennet_outcome{drennet_no_office, "cannot start LibreOffice: " + resolved.error().text()};
    std::vector<std::string> office = {program, "--headless", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
                                       // A profile of this run's own: LibreOffice lets one process at a
                                       // time use a profile, so a shared one would make runs wait or fail.
                                       "-env:UserInstallation=" + platform::file_url(profile), "--convert-to", "pdf",
                                       "--outdir", out};
    // With a format, the filter is forced and LibreOffice's own detection is bypassed; null leaves
    // detection in charge.
    if (format)
        office.push_back("--infilter=" + std::string(format->filter));
    // The document goes last, after every option.
    office.push_back(source);
    // These paths are all the sandbox lets the office see: the profile, the document and the
    // output folder.
    platform::sandbox_paths paths{.profile = profile, .document = source, .output = out, .read_only = {}};
    // A program outside /usr/ is not visible in the sandbox unless it is bound in read-only.
    if (!resolved.value().starts_with("/usr/"))
        paths.read_only.push_back(resolved.value());  // a stand-in of the tests, or a build of one's own

    // A time of 0 sets no time limit, so only the memory limit applies.
    const auto run = run_sandboxed(office, paths, log, std::chrono::milliseconds(0));
    if (!run.ok())
        return run.error();
    // The memory limit is checked before the status: a killed run's status says nothing useful.
    if (run.value().end == sandboxed_end::how::over_memory)
        return drennet_outcome{drennet_not_converted,
                               file_name(source) + " used more than " + std::to_string(convert_memory_mib()) + " MiB"};
    const int status = run.value().status;
    // The order matters: bwrap's own failure first, then a full temporary folder, and only then
    // LibreOffice's status and last message.
    if (status != 0) {
        if (const std::string failure = sandbox_failure(log); !failure.empty())
            return drennet_outcome{drennet_no_office, "cannot start the sandbox: " + failure};
        if (const std::string shortage = temp_space_shortage(); !shortage.empty())
            return drennet_outcome{drennet_no_office, "LibreOffice could not convert " + source + ": " + shortage};
        return drennet_outcome{drennet_no_office,
                               with_reason(program + " " + platform::ending_text(status), last_message(log))};
    }
    // A zero status does not prove a PDF exists; LibreOffice can exit cleanly with nothing in
    // "out".
    std::string pdf = made_pdf(out);
    // A missing PDF together with low temporary space is blamed on the space, as
    // drennet_no_office.
    if (pdf.empty())
        if (const std::string shortage = temp_space_shortage(); !shortage.empty())
            return drennet_outcome{drennet_no_office, "LibreOffice could not convert " + source + ": " + shortage};
    // With a forced filter, no PDF means the file is not what its extension says, e.g. "a.docx is
    // not a valid .docx document".
    if (pdf.empty() && format)
        return drennet_outcome{drennet_not_converted, not_valid_text(source, *format)};
    if (pdf.empty())
        return drennet_outcome{drennet_not_converted,
                               with_reason("LibreOffice could not read " + source, last_message(log))};
    return pdf;
}

platform::result<std::string, drennet_outcome> convert_with_office(const std::string& source,
                                                                   const office_format* format,
                                                                   const std::string& work) {
    const std::string profile = work + "/profile";
    // When no template can be copied, an empty folder lets LibreOffice build a profile of its own.
    if (!seed_profile(profile) && ::mkdir(profile.c_str(), 0700) < 0)
        return drennet_outcome{drennet_no_office, platform::last_error("mkdir(" + profile + ")").text()};
    return run_office(source, format, work, profile);
}

std::string soffice_program() {
    const char* program = std::getenv("DRENNET_SOFFICE");
    // An empty $DRENNET_SOFFICE counts as unset.
    return program && *program ? program : "/usr/bin/soffice";
}

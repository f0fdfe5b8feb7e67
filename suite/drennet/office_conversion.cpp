/*
 * Converts one document to PDF by running the office program headless inside the private folder
 * `work`. It makes an "out" folder and a log file there, seeds a profile, and spawns the program
 * with both of its output streams going to the log. After waiting for the program to exit, it
 * looks for the PDF it wrote. Every failure comes back as a drennet_outcome whose text ends with
 * the most useful line of the log. A profile that could not be seeded is kept as the template once
 * a run has made a PDF.
 */
#include "suite/drennet/office_conversion.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/fd/unique_fd.h"
#include "platform/process/process.h"
#include "platform/text/file_url.h"
#include "suite/drennet/profile_template.h"

namespace {

namespace fs = std::filesystem;

// What LibreOffice said last: its "Error: ..." line when there is one,
// else its last line; its warning about Java helps nobody.
std::string last_message(const std::string& log) {
    // The log is read only after the process has exited, so it is complete; a log that cannot be
    // opened yields "".
    std::ifstream in(log);
    std::string last;
    std::string error;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.find("javaldx") != std::string::npos)
            continue;
        last = line;
        if (line.starts_with("Error"))
            error = line;
    }
    // The last "Error" line wins over the last line. For example, the lines "Error: source file
    // could not be loaded" and then "done" give the first of the two.
    return error.empty() ? last : error;
}

// The parentheses are added only when there is a reason, so an empty log gives "... ended with
// status 1" alone.
std::string with_reason(std::string text, const std::string& reason) {
    return reason.empty() ? text : text + " (" + reason + ")";
}

// The one PDF LibreOffice wrote into `folder`, or "".
std::string made_pdf(const std::string& folder) {
    // The error_code overloads turn a missing or unreadable folder into an empty loop instead of
    // an exception, so the result is then "".
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".pdf" && entry.is_regular_file(error))
            return entry.path();
    }
    return {};
}

}  // namespace

platform::result<std::string, drennet_outcome> convert_with_office(const std::string& source, const std::string& work) {
    const std::string out = work + "/out";
    const std::string log = work + "/soffice.log";
    // mkdir fails when "out" already exists, so each work folder serves a single conversion.
    if (::mkdir(out.c_str(), 0700) < 0)
        return drennet_outcome{drennet_not_written, platform::last_error("mkdir(" + out + ")").text()};
    const platform::unique_fd messages(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!messages.valid())
        return drennet_outcome{drennet_not_written, platform::last_error("open(" + log + ")").text()};

    const std::string profile = work + "/profile";
    // Whether seeding worked decides at the end whether this run's profile becomes the template.
    const bool seeded = seed_profile(profile);
    const std::string program = soffice_program();
    const std::vector<std::string> argv = {
        program, "--headless", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
        // A profile of this run's own: LibreOffice lets one process at a
        // time use a profile, so a shared one would make runs wait or fail.
        "-env:UserInstallation=" + platform::file_url(profile), "--convert-to", "pdf", "--outdir", out, source};
    const auto pid = platform::spawn(argv, {.stdout_fd = messages.get(), .stderr_fd = messages.get()});
    if (!pid.ok())
        return drennet_outcome{drennet_no_office, "cannot start LibreOffice: " + pid.error().text()};
    const auto status = platform::wait_for_exit(pid.value());
    if (!status.ok())
        return drennet_outcome{drennet_no_office, status.error().text()};
    // A non-zero status is blamed on the office program; a zero status with no PDF is blamed on
    // the source below.
    if (status.value() != 0)
        return drennet_outcome{
            drennet_no_office,
            with_reason(program + " ended with status " + std::to_string(status.value()), last_message(log))};
    std::string pdf = made_pdf(out);
    if (pdf.empty())
        return drennet_outcome{drennet_not_converted,
                               with_reason("LibreOffice could not read " + source, last_message(log))};
    if (!seeded)
        keep_as_template(profile);
    return pdf;
}

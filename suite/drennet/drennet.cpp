#include "suite/drennet/drennet.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/fd/unique_fd.h"
#include "platform/filesystem/replacement_file.h"
#include "platform/process/process.h"
#include "suite/conversion/convert_policy.h"
#include "suite/conversion/converter_kinds.h"
#include "suite/conversion/office_conversion.h"
#include "suite/conversion/office_format.h"
#include "suite/drennet/message/message_conversion.h"
#include "suite/conversion/office_pdf.h"
#include "suite/conversion/pdf_check.h"
#include "suite/drennet/resident_client.h"
#include "suite/conversion/temp_space.h"
#include "suite/conversion/work_folder.h"

namespace {

bool is(const std::string& arg, const char* word) {
    return ::strcasecmp(arg.c_str(), word) == 0;
}

// Why the source cannot be read ("<path>: <reason>"), or "" when it can.
std::string unreadable_reason(const std::string& source) {
    const platform::unique_fd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return source + ": " + std::generic_category().message(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) < 0)
        return source + ": " + std::generic_category().message(errno);
    return S_ISREG(st.st_mode) ? std::string() : source + ": not a file";
}

// Puts `made` (a finished PDF of ours) at `target`: by rename when both are
// on one file system, else by a copy that replaces the target only when
// complete.
drennet_outcome place(const std::string& made, const std::string& target) {
    if (::rename(made.c_str(), target.c_str()) == 0)
        return {};
    if (errno != EXDEV)
        return {drennet_not_written, "cannot write " + target + ": " + std::generic_category().message(errno)};
    if (auto copied = platform::copy_file_over(made, target); !copied.ok())
        return {drennet_not_written, "cannot write " + target + ": " + copied.error().text()};
    return {};
}

drennet_outcome copy_pdf(const std::string& source, const std::string& target) {
    if (auto pages = pdf_page_count(source); !pages.ok())
        return {drennet_not_converted, source + " is not a readable PDF: " + pages.error()};
    if (auto copied = platform::copy_file_over(source, target); !copied.ok())
        return {drennet_not_written, "cannot write " + target + ": " + copied.error().text()};
    return {};
}

// Through the resident converter when it is wanted and takes the kind.
bool warm(const std::string& source) {
    return resident_converts(source) && resident_wanted();
}

// A checked PDF of a document that is not a message, made inside `work`
// by the conversion's `deadline`: a PDF as it is, anything else through
// the office.
platform::result<std::string, drennet_outcome> document_pdf(const std::string& source, const std::string& work,
                                                            std::chrono::steady_clock::time_point deadline) {
    if (looks_like_pdf(source)) {
        if (auto pages = pdf_page_count(source); !pages.ok())
            return drennet_outcome{drennet_not_converted, source + " is not a readable PDF: " + pages.error()};
        return source;
    }
    const office_format* format = office_format_of(source);
    if (format && !has_signature(source, *format))
        return drennet_outcome{drennet_not_converted, not_valid_text(source, *format)};
    auto made = warm(source) ? convert_resident(source, work, deadline) : convert_with_office(source, format, work);
    if (!made.ok())
        return made.error();
    // Only a regular file the office left is taken, copied into one of ours.
    const std::string taken = work + "/taken.pdf";
    if (drennet_outcome outcome = take_office_pdf(made.value(), source, taken); outcome.status != drennet_done)
        return outcome;
    return taken;
}

drennet_outcome convert(const std::string& source, const std::string& target,
                        std::chrono::steady_clock::time_point deadline) {
    const office_format* format = office_format_of(source);
    if (format && !has_signature(source, *format))
        return {drennet_not_converted, not_valid_text(source, *format)};
    // Failures of the system (no descriptors, no space) are no fault of the
    // target: they stop the office from running.
    const auto turn = wait_for_conversion_turn();
    if (!turn.ok())
        return {drennet_no_office, "cannot wait for a conversion turn: " + turn.error().text()};
    auto work = create_work_folder();
    if (!work.ok()) {
        const std::string shortage = temp_space_shortage();
        return {drennet_no_office, shortage.empty() ? work.error().text() : shortage};
    }
    // A message with all its attachments is one conversion.
    const document_converter document = [deadline](const std::string& part, const std::string& folder) {
        return document_pdf(part, folder, deadline);
    };
    auto made = is_message(source) ? convert_message(source, work.value().path(), 0, document)
                                   : document(source, work.value().path());
    if (!made.ok())
        return made.error();
    return place(made.value(), target);
}

}  // namespace

std::optional<drennet_request> parse_drennet_arguments(const std::vector<std::string>& args) {
    if (args.size() != 4 || !(is(args[0], "/p") || is(args[0], "/m")) ||
        !(is(args[3], "/noviewpdf") || is(args[3], "/viewpdf")) || args[1].empty() || args[2].empty())
        return std::nullopt;
    return drennet_request{args[1], args[2], is(args[3], "/viewpdf")};
}

drennet_outcome run_drennet(const drennet_request& request) {
    // The caller gives the conversion this long from our start.
    const auto deadline = std::chrono::steady_clock::now() + convert_timeout();
    std::error_code error;
    // Absolute, so that no name is ever taken for an option.
    const std::string source = std::filesystem::absolute(request.source, error);
    if (const std::string reason = unreadable_reason(source); !reason.empty())
        return {drennet_unreadable, "cannot read " + reason};
    const drennet_outcome made =
        looks_like_pdf(source) ? copy_pdf(source, request.target) : convert(source, request.target, deadline);
    if (made.status != drennet_done || !request.view)
        return made;
    // A group of its own: the viewer outlives a caller that kills ours.
    if (auto viewer = platform::spawn_unwaited({"/usr/bin/xdg-open", request.target}, {.new_process_group = true});
        !viewer.ok())
        std::fprintf(stderr, "drennet: cannot open the viewer: %s\n", viewer.error().text().c_str());
    return made;
}

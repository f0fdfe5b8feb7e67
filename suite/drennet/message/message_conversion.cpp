/*
 * Turns a saved message into one PDF. convert_message unpacks the message with drennet-message run
 * in the sandbox, then reads the attachment list that reader left. Each attachment goes through
 * the caller's document_converter, and nested messages recurse up to deepest_message levels. Next
 * it fills the attachment rows into the message page, converts that page and joins the attachment
 * PDFs after it; last it embeds every attachment that has no PDF. Each step works in its own fresh
 * folder under `work`. A failure that only leaves one attachment unconverted is noted in the
 * header block; any other failure ends the whole conversion.
 */
#include "suite/drennet/message/message_conversion.h"

#include <strings.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/filesystem/filesystem.h"
#include "platform/process/process.h"
#include "platform/process/program_output.h"
#include "platform/sandbox/sandbox.h"
#include "suite/conversion/convert_policy.h"
#include "suite/conversion/last_said.h"
#include "suite/conversion/sandboxed_run.h"
#include "suite/drennet/message/attached_files.h"
#include "suite/drennet/message/html_text.h"
#include "suite/drennet/message/message_folder.h"
#include "suite/PdfEngine/merged_pdf.h"

namespace {

namespace fs = std::filesystem;

using made_pdf = platform::result<std::string, drennet_outcome>;

// Kinds that hold no page to show: embedded as they are, never opened.
constexpr std::array archive_extensions = {".zip", ".gz",  ".tgz", ".bz2", ".xz",  ".7z", ".rar",
                                           ".tar", ".zst", ".lz",  ".lzma", ".cab", ".iso", ".jar"};
// Attachments of these kinds, like the archives and signatures, are embedded unchanged and listed
// with the reason from kept_whole_reason.
constexpr std::array program_extensions = {".exe", ".dll", ".com", ".msi", ".bat", ".cmd", ".ps1", ".vbs",
                                           ".scr", ".so",  ".sh",  ".bin", ".apk", ".deb", ".rpm", ".app"};
constexpr std::array signature_extensions = {".p7s", ".p7m", ".p7c", ".asc", ".sig", ".gpg", ".pgp"};

// How a message too deep is told, here and by the messages around it.
constexpr char nested_too_deep[] = " holds messages nested deeper than ";

// With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is the name.
std::string file_name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::string extension_of(const std::string& path) {
    return fs::path(path).extension();
}

// Compares without regard to case against the last extension only, dot included, so "Setup.EXE"
// matches ".exe", "backup.tar.gz" is judged by ".gz", and a name without an extension matches
// nothing.
bool among(const std::string& extension, const auto& extensions) {
    for (const char* each : extensions)
        if (::strcasecmp(extension.c_str(), each) == 0)
            return true;
    return false;
}

// Why an attachment is not even tried, or "".
std::string kept_whole_reason(const std::string& path) {
    // The reason ends up in the header as "not converted: an archive" and the like.
    const std::string extension = extension_of(path);
    if (among(extension, archive_extensions))
        return "an archive";
    if (among(extension, program_extensions))
        return "a program";
    if (among(extension, signature_extensions))
        return "a signature";
    return {};
}

platform::result<std::string, drennet_outcome> fresh_folder(const std::string& path) {
    // mkdir fails when the path already exists, so every folder handed out is new and empty. A
    // failure here is the system's, reported as drennet_no_office.
    if (::mkdir(path.c_str(), 0700) < 0)
        return drennet_outcome{drennet_no_office, platform::last_error("mkdir(" + path + ")").text()};
    return path;
}

// drennet-message beside this program, in the sandbox: unpacks `source`
// into `folder`.
platform::result<void, drennet_outcome> unpack(const std::string& source, const std::string& work,
                                               const std::string& folder) {
    const std::string name = file_name(source);
    // The reader is found beside the running program, not through PATH.
    auto own = platform::own_program_folder();
    if (!own.ok())
        return drennet_outcome{drennet_no_office, "cannot find drennet-message: " + own.error().text()};
    const std::string reader = own.value() + "/drennet-message";
    const std::string home = work + "/reader-home";
    const std::string log = work + "/reader.log";
    // The sandbox gets a home folder of its own inside `work`, created here so that it is new.
    if (::mkdir(home.c_str(), 0700) < 0)
        return drennet_outcome{drennet_no_office, platform::last_error("mkdir(" + home + ")").text()};
    platform::sandbox_paths paths{.profile = home, .document = source, .output = folder, .read_only = {}};
    // A reader installed outside /usr/ is named among the sandbox's read-only paths; one under
    // /usr/ is not.
    if (!reader.starts_with("/usr/"))
        paths.read_only.push_back(reader);
    // The reader gets the same time limit as a document conversion, given in milliseconds;
    // reader.log is what last_said reads below.
    const auto run = run_sandboxed({reader, source, folder}, paths, log,
                                   std::chrono::duration_cast<std::chrono::milliseconds>(convert_timeout()));
    if (!run.ok())
        return run.error();
    // Hitting the memory or time limit is blamed on the message, before the exit status is looked
    // at.
    if (run.value().end == sandboxed_end::how::over_memory)
        return drennet_outcome{drennet_not_converted,
                               name + " used more than " + std::to_string(convert_memory_mib()) + " MiB"};
    if (run.value().end == sandboxed_end::how::over_time)
        return drennet_outcome{drennet_not_converted, name + " took longer than " +
                                                          std::to_string(convert_timeout().count()) + " s to read"};
    const int status = run.value().status;
    const std::string said = last_said(log);
    // Status 3 is the reader's verdict that the message is unreadable, and its own words follow
    // the name, as in "mail.eml is not a valid .eml document".
    if (status == 3)
        return drennet_outcome{drennet_not_converted, name + " " + said};
    // Text starting "bwrap: " comes from the sandbox, not the reader, so it is a failure to start
    // rather than a fault of the message.
    if (said.starts_with("bwrap: "))
        return drennet_outcome{drennet_no_office, "cannot start the sandbox: " + said};
    // Any other non-zero status is a fault of the message, with the reader's words in parentheses
    // when it left any.
    if (status != 0)
        return drennet_outcome{drennet_not_converted,
                               name + " could not be read as a message" + (said.empty() ? "" : " (" + said + ")")};
    return {};
}

std::string size_text(long long bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    std::ostringstream text;
    text.precision(1);
    text << std::fixed << (bytes < 1024 * 1024 ? bytes / 1024.0 : bytes / (1024.0 * 1024.0))
         << (bytes < 1024 * 1024 ? " KB" : " MB");
    return text.str();
}

// What became of one attachment: its PDF, or why it has none.
struct converted_attachment {
    // `pdf` is set when the attachment converted; otherwise `not_converted` holds the reason shown
    // in the header, and the attachment is embedded whole instead.
    listed_attachment listed;
    std::string pdf;
    std::string not_converted;
};

// The reason for the header block, without the private folder's paths.
std::string reason_for_header(std::string reason, const listed_attachment& attachment) {
    // Every occurrence of the attachment's path in the work folder is replaced by the name the
    // message gave it, so the header never shows that folder.
    for (size_t at = reason.find(attachment.file); at != std::string::npos; at = reason.find(attachment.file, at))
        reason.replace(at, attachment.file.size(), attachment.name);
    return reason;
}

std::string attachments_rows(const std::vector<converted_attachment>& attachments) {
    // With no attachments this returns an empty string, so the marker simply disappears from the
    // page.
    if (attachments.empty())
        return {};
    std::string cell;
    for (const converted_attachment& each : attachments) {
        if (!cell.empty())
            cell += "<br>\n";
        // Names and reasons are escaped because they come from the message.
        cell += escaped_html(each.listed.name) + " (" + size_text(each.listed.size) + ")";
        if (!each.not_converted.empty())
            cell += " (not converted: " + escaped_html(each.not_converted) + ")";
    }
    return "<tr><th align=\"left\" valign=\"top\">Attachments:</th><td>" + cell + "</td></tr>";
}

// message.html with the attachments' rows where the reader left the marker.
platform::result<void, drennet_outcome> complete_page(const std::string& page,
                                                      const std::vector<converted_attachment>& attachments) {
    // A page that could not be read, or that lacks the marker, counts against the message, not the
    // system; only the first marker is replaced.
    std::ifstream in(page, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    std::string html = content.str();
    const size_t at = html.find(attachments_marker);
    if (!in || at == std::string::npos)
        return drennet_outcome{drennet_not_converted, "the message reader left no page in " + page};
    html.replace(at, std::string_view(attachments_marker).size(), attachments_rows(attachments));
    // The page is rewritten in place; a write failure is the system's, so it is drennet_no_office.
    std::ofstream out(page, std::ios::binary | std::ios::trunc);
    out << html;
    out.close();
    if (!out)
        return drennet_outcome{drennet_no_office, "cannot write " + page};
    return {};
}

}  // namespace

// Judged by extension alone and without regard to case; drennet-message likewise chooses between
// .msg and MIME reading by extension.
bool is_message(const std::string& path) {
    const std::string extension = extension_of(path);
    return ::strcasecmp(extension.c_str(), ".eml") == 0 || ::strcasecmp(extension.c_str(), ".msg") == 0;
}

// Runs the reader with "/versions" under a 10 second limit and keeps only the first line of its
// output; a non-zero status or an empty first line counts as the reader being unavailable.
platform::result<std::string, reader_unavailable> message_reader_versions() {
    auto own = platform::own_program_folder();
    if (!own.ok())
        return reader_unavailable{own.error().text()};
    const std::string reader = own.value() + "/drennet-message";
    const auto answer = platform::run_for_output({reader, "/versions"}, std::chrono::seconds(10));
    if (!answer.ok())
        return reader_unavailable{reader + ": " + answer.error().text()};
    std::string line = answer.value().text.substr(0, answer.value().text.find('\n'));
    if (answer.value().status != 0 || line.empty())
        return reader_unavailable{reader + " does not start (exit status " + std::to_string(answer.value().status) +
                                  ")"};
    return line;
}

made_pdf convert_message(const std::string& source, const std::string& work, int depth,
                         const document_converter& convert) {
    // Folders created under `work`: "unpacked" for the reader's output, "part-N" for each
    // attachment tried, and "body" for the page. Each must be new.
    const std::string folder = work + "/unpacked";
    if (auto made = fresh_folder(folder); !made.ok())
        return made.error();
    if (auto unpacked = unpack(source, work, folder); !unpacked.ok())
        return unpacked.error();
    // A list that is missing or unreadable is blamed on the message.
    auto listed = read_attachment_list(folder);
    if (!listed.ok())
        return drennet_outcome{drennet_not_converted, file_name(source) + " could not be read as a message (" +
                                                          listed.error().text() + ")"};

    std::vector<converted_attachment> attachments;
    for (size_t i = 0; i < listed.value().size(); ++i) {
        // Attachments of a kind that holds no page start out with their reason and are never
        // converted.
        converted_attachment each{listed.value()[i], {}, kept_whole_reason(listed.value()[i].file)};
        if (each.not_converted.empty()) {
            auto part_work = fresh_folder(work + "/part-" + std::to_string(i + 1));
            if (!part_work.ok())
                return part_work.error();
            // The outermost call passes depth 0, so a message nested n levels down is converted at
            // depth n. One nested past deepest_message stops the whole conversion instead of being
            // listed as not converted.
            if (is_message(each.listed.file) && depth + 1 > deepest_message)
                return drennet_outcome{drennet_not_converted, file_name(source) + nested_too_deep +
                                                                  std::to_string(deepest_message)};
            made_pdf pdf = is_message(each.listed.file)
                               ? convert_message(each.listed.file, part_work.value(), depth + 1, convert)
                               : convert(each.listed.file, part_work.value());
            // The refusal is recognised by its wording so it can be told again under this
            // message's name; unwinding repeats this up to the outermost message, whose name the
            // caller sees.
            const bool too_deep = !pdf.ok() && pdf.error().message.find(nested_too_deep) != std::string::npos;
            // Only drennet_not_converted stays confined to the attachment. Any other status, such
            // as a failed office start or a lack of space, ends the conversion of the whole
            // message.
            if (pdf.ok())
                each.pdf = pdf.value();
            else if (too_deep)  // told as the outermost message's
                return drennet_outcome{drennet_not_converted,
                                       file_name(source) + nested_too_deep + std::to_string(deepest_message)};
            else if (pdf.error().status == drennet_not_converted)
                each.not_converted = reason_for_header(pdf.error().message, each.listed);
            else
                return pdf.error();
        }
        attachments.push_back(std::move(each));
    }

    // The rows must be in the page before it is converted, because the conversion fixes the page's
    // contents into the PDF.
    const std::string page = folder + "/message.html";
    if (auto completed = complete_page(page, attachments); !completed.ok())
        return completed.error();
    auto body_work = fresh_folder(work + "/body");
    if (!body_work.ok())
        return body_work.error();
    // The page goes through the same converter as the attachments.
    made_pdf body = convert(page, body_work.value());
    if (!body.ok())
        return body.error();

    // A body PDF that cannot be opened is blamed on the message.
    auto joined = merged_pdf::open(body.value(), "", "Message");
    if (!joined.ok())
        return drennet_outcome{drennet_not_converted, "the page of " + file_name(source) +
                                                          " is not a readable PDF: " + joined.error().text()};
    // Every attachment without a PDF is embedded: both those kept whole because of their kind and
    // those that failed to convert.
    std::vector<attached_file> kept_whole;
    for (size_t i = 0; i < attachments.size(); ++i) {
        const converted_attachment& each = attachments[i];
        if (each.pdf.empty()) {
            // Position i + 1 follows the attachment's index in the message, so the embedded files
            // keep the message's order as attach_files inserts them in turn.
            kept_whole.push_back({each.listed.name, each.listed.file, i + 1});  // after "Message"
            continue;
        }
        // Converted attachments are appended after the body in the message's order; a failure to
        // join is blamed on that attachment's PDF.
        if (auto appended = joined.value()->append(each.pdf, "", each.listed.name); !appended.ok())
            return drennet_outcome{drennet_not_converted, "cannot join the PDF of " + each.listed.name + ": " +
                                                              appended.error().text()};
    }
    const std::string pdf = work + "/message.pdf";
    if (auto saved = joined.value()->save(pdf); !saved.ok())
        return drennet_outcome{drennet_no_office, saved.error().text()};
    // attach_files does nothing when kept_whole is empty; otherwise it rewrites message.pdf
    // through a sibling that is renamed over it.
    if (auto attached = attach_files(pdf, kept_whole); !attached.ok())
        return drennet_outcome{drennet_no_office, "cannot attach files to " + pdf + ": " + attached.error()};
    return pdf;
}

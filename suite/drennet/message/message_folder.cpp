/*
 * Writes an unpacked message into a folder and reads that folder's attachment list back, checking
 * every path it names. write_message_folder renders the header table and the sanitised body into
 * message.html. It stores every attachment the body does not already show by content id under
 * parts/N, N being its 1-based index in the message, and adds its size, relative path and original
 * name to parts.txt. read_attachment_list parses parts.txt again. Each line must hold a decimal
 * size, a path of the form parts/DIGITS/NAME and a name, and every file must be a regular file
 * reached through real directories. The two sides share only that line format and the folder
 * layout.
 */
#include "suite/drennet/message/message_folder.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "suite/drennet/message/html_text.h"
#include "suite/drennet/message/safe_html.h"

namespace {

namespace fs = std::filesystem;

// The longest file name written, in bytes, with room for the office's ".pdf".
constexpr size_t longest_name = 200;

// `name` as one safe path component: no "/", no control characters, not
// "." or "..", cut (at a character's start) to longest_name bytes with its
// extension kept.
std::string file_name_for(const std::string& name) {
    // Every byte below 0x20, DEL and '/' becomes '_', so "a/b" gives "a_b". Bytes of 0x80 and
    // above pass unchanged, so UTF-8 names survive.
    std::string safe;
    for (unsigned char c : name)
        safe += (c < 0x20 || c == '/' || c == 0x7f) ? '_' : static_cast<char>(c);
    if (safe.empty() || safe == "." || safe == "..")
        safe = "attachment";
    // The extension is kept only when the last dot lies within 16 bytes of the end. For example, a
    // 250-byte name ending in ".docx" keeps its first 195 bytes plus ".docx", which is 200 bytes.
    if (safe.size() > longest_name) {
        const size_t dot = safe.rfind('.');
        const std::string extension =
            dot != std::string::npos && safe.size() - dot <= 16 ? safe.substr(dot) : std::string();
        size_t cut = longest_name - extension.size();
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands at the start of a
        // character. The result may then be a few bytes under the limit.
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80)
            --cut;
        safe = safe.substr(0, cut) + extension;
    }
    return safe;
}

// A name on one line of parts.txt.
std::string listed_name(std::string name) {
    // parts.txt separates fields with tabs and ends lines with newlines, so these characters in a
    // name would split the line. read_attachment_list takes everything after the second tab as the
    // name.
    for (char& c : name)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return name;
}

std::string header_row(const char* label, const std::string& value) {
    // The label goes in unescaped because every caller passes a constant literal. Only the value
    // is escaped.
    return "<tr><th align=\"left\" valign=\"top\">" + std::string(label) + "</th><td>" + escaped_html(value) +
           "</td></tr>\n";
}

std::string page_of(const unpacked_message& message, const safe_body& body) {
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                       escaped_html(message.subject) + "</title>\n<style>\n" + body.styles + "</style></head>\n<body>\n";
    page += "<table class=\"message-header\">\n";
    page += header_row("From:", message.from);
    page += header_row("To:", message.to);
    if (!message.cc.empty())
        page += header_row("Cc:", message.cc);
    page += header_row("Date:", message.date);
    page += header_row("Subject:", message.subject);
    // This placeholder sits inside the header table, so the attachments' list that later replaces
    // it appears as part of the header block.
    page += attachments_marker;
    page += "\n</table>\n<hr>\n" + body.html + "\n</body></html>\n";
    return page;
}

platform::result<void> write_file(const std::string& path, const std::string& content) {
    // Binary mode writes the bytes unchanged, and trunc empties any earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    // The stream state is checked after close so that a failed flush is also caught. ofstream
    // carries no errno, so EIO is reported.
    if (!out)
        return platform::sys_error{"write(" + path + ")", EIO, ""};
    return {};
}

// Only the folder's own files: "parts/N/NAME", NAME one component.
bool is_part_file(const std::string& file) {
    // Accepts "parts/12/a.pdf" and rejects "parts//a", "parts/1x/a", "parts/1/d/a", "parts/1/" and
    // "parts/1/..".
    if (!file.starts_with("parts/"))
        return false;
    const size_t slash = file.find('/', 6);
    if (slash == std::string::npos || slash == 6 || file.find_first_not_of("0123456789", 6) != slash)
        return false;
    const std::string name = file.substr(slash + 1);
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// `relative` under `folder` is a regular file and each folder on its way
// a real one: no symbolic link (which the reader could aim at anything of
// the user's for the office or the PDF's embedded files to read).
bool is_plain_file(const std::string& folder, const std::string& relative) {
    std::error_code error;
    // Each prefix before a slash must be a directory by symlink_status, which does not follow
    // links, so both "parts" and "parts/3" must be real directories. An error gives a status that
    // is neither a directory nor a regular file, so it counts as a refusal.
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
        if (!fs::is_directory(fs::symlink_status(folder + "/" + relative.substr(0, slash), error)))
            return false;
    return fs::is_regular_file(fs::symlink_status(folder + "/" + relative, error));
}

}  // namespace

platform::result<void> write_message_folder(const unpacked_message& message, const std::string& folder) {
    // The body is made safe first because its shown_ids decide which attachments are skipped
    // below.
    const safe_body body = make_safe_html(message.body_html, message.attachments);
    if (auto written = write_file(folder + "/message.html", page_of(message, body)); !written.ok())
        return written;
    std::string list;
    // mkdir fails if "parts" already exists, which is why the folder must start empty.
    if (::mkdir((folder + "/parts").c_str(), 0700) < 0)
        return platform::last_error("mkdir(" + folder + "/parts)");
    for (size_t i = 0; i < message.attachments.size(); ++i) {
        const auto& attachment = message.attachments[i];
        if (!attachment.content_id.empty() && body.shown_ids.contains(attachment.content_id))
            continue;  // shown in the body
        // The number comes from the index among all attachments, so it has gaps where attachments
        // shown in the body were skipped, e.g. parts/1 and parts/3.
        const std::string relative = "parts/" + std::to_string(i + 1);
        if (::mkdir((folder + "/" + relative).c_str(), 0700) < 0)
            return platform::last_error("mkdir(" + folder + "/" + relative + ")");
        const std::string file = relative + "/" + file_name_for(attachment.name);
        if (auto written = write_file(folder + "/" + file, attachment.content); !written.ok())
            return written;
        list += std::to_string(attachment.content.size()) + "\t" + file + "\t" + listed_name(attachment.name) + "\n";
    }
    // parts.txt is written last and is empty when there are no stored attachments.
    return write_file(folder + "/parts.txt", list);
}

platform::result<std::vector<listed_attachment>> read_attachment_list(const std::string& folder) {
    // Both fixed files are checked before anything is read, so a link put in place of either stops
    // the read.
    for (const char* made : {"parts.txt", "message.html"})
        if (!is_plain_file(folder, made))
            return platform::sys_error{"lstat(" + folder + "/" + made + ")", EINVAL, "not a plain file"};
    std::ifstream in(folder + "/parts.txt");
    if (!in)
        return platform::sys_error{"open(" + folder + "/parts.txt)", ENOENT, ""};
    std::vector<listed_attachment> attachments;
    for (std::string line; std::getline(in, line);) {
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        // A line needs two tabs, a valid part path between them and a non-empty all-digit size
        // before the first tab, e.g. "1024<TAB>parts/2/a.pdf<TAB>a.pdf". A blank line fails
        // because it has no tab.
        if (second == std::string::npos || !is_part_file(line.substr(first + 1, second - first - 1)) ||
            line.find_first_not_of("0123456789") != first || first == 0)
            return platform::sys_error{"read(" + folder + "/parts.txt)", EINVAL, "a line not of the form SIZE FILE NAME"};
        const std::string file = line.substr(first + 1, second - first - 1);
        if (!is_plain_file(folder, file))
            return platform::sys_error{"lstat(" + folder + "/" + file + ")", EINVAL, "not a plain file"};
        // The file is made absolute by prefixing the folder. The name is the rest of the line,
        // which holds no tab or newline because listed_name replaced them.
        attachments.push_back({std::stoll(line.substr(0, first)), folder + "/" + file, line.substr(second + 1)});
    }
    return attachments;
}

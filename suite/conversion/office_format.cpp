#include "suite/conversion/office_format.h"

#include <strings.h>

#include <cstdint>
#include <optional>

#include "suite/conversion/file_start.h"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view zip = "PK\x03\x04"sv;
constexpr std::string_view ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv;

using kind = office_format::kind;

constexpr office_format formats[] = {
    {".docx", "MS Word 2007 XML", zip, "", kind::text},
    {".doc", "MS Word 97", ole, "", kind::text},
    {".rtf", "Rich Text Format", "{\\rtf", "", kind::text},
    {".odt", "writer8", zip, "application/vnd.oasis.opendocument.text", kind::text},
    {".xlsx", "Calc MS Excel 2007 XML", zip, "", kind::spreadsheet},
    {".xls", "MS Excel 97", ole, "", kind::spreadsheet},
    {".ods", "calc8", zip, "application/vnd.oasis.opendocument.spreadsheet", kind::spreadsheet},
    {".pptx", "Impress MS PowerPoint 2007 XML", zip, "", kind::presentation},
    {".ppt", "MS PowerPoint 97", ole, "", kind::presentation},
    {".odp", "impress8", zip, "application/vnd.oasis.opendocument.presentation", kind::presentation},
};

// A zip file's local header: where the lengths of the entry's name and of
// its extra field are, and its size, after which the name follows.
constexpr size_t zip_name_length = 26;
constexpr size_t zip_extra_length = 28;
constexpr size_t zip_header_size = 30;

constexpr std::string_view mimetype_entry = "mimetype";

std::string file_name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Where the content of the zip file's first entry begins in `head` when
// that entry is "mimetype", as in every OpenDocument package; nothing
// otherwise. The lengths are little-endian 16-bit numbers.
std::optional<size_t> mimetype_content(const std::string& head) {
    auto number_at = [&](size_t at) {
        return static_cast<uint8_t>(head[at]) | static_cast<uint8_t>(head[at + 1]) << 8;
    };
    if (!head.starts_with(zip) || head.size() < zip_header_size + mimetype_entry.size() ||
        number_at(zip_name_length) != mimetype_entry.size() ||
        head.compare(zip_header_size, mimetype_entry.size(), mimetype_entry) != 0)
        return std::nullopt;
    return zip_header_size + mimetype_entry.size() + number_at(zip_extra_length);
}

}  // namespace

std::span<const office_format> office_formats() {
    return formats;
}

const office_format* office_format_of(const std::string& path) {
    const std::string name = file_name(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return nullptr;
    const std::string extension = name.substr(dot);
    for (const office_format& format : formats) {
        if (extension.size() == format.extension.size() &&
            ::strncasecmp(extension.c_str(), format.extension.data(), extension.size()) == 0)
            return &format;
    }
    return nullptr;
}

bool has_signature(const std::string& path, const office_format& format) {
    if (format.signature != zip)
        return file_begins_with(path, format.signature);
    // The "mimetype" entry is stored, so its content follows the local
    // header, the name and the header's extra field as it is.
    const std::string head = file_start(path, zip_header_size + mimetype_entry.size() + 0xffff + format.mimetype.size());
    const std::optional<size_t> content = mimetype_content(head);
    if (format.mimetype.empty())
        return head.starts_with(zip) && !content;
    return content && head.size() >= *content + format.mimetype.size() &&
           head.compare(*content, format.mimetype.size(), format.mimetype) == 0;
}

std::string not_valid_text(const std::string& path, const office_format& format) {
    return file_name(path) + " is not a valid " + std::string(format.extension) + " document";
}

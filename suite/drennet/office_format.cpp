#include "suite/drennet/office_format.h"

#include <strings.h>

#include <cstdint>

#include "suite/drennet/file_start.h"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view zip = "PK\x03\x04"sv;
constexpr std::string_view ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv;

constexpr office_format formats[] = {
    {".docx", "MS Word 2007 XML", zip, ""},
    {".doc", "MS Word 97", ole, ""},
    {".rtf", "Rich Text Format", "{\\rtf", ""},
    {".odt", "writer8", zip, "application/vnd.oasis.opendocument.text"},
    {".xlsx", "Calc MS Excel 2007 XML", zip, ""},
    {".xls", "MS Excel 97", ole, ""},
    {".ods", "calc8", zip, "application/vnd.oasis.opendocument.spreadsheet"},
    {".pptx", "Impress MS PowerPoint 2007 XML", zip, ""},
    {".ppt", "MS PowerPoint 97", ole, ""},
    {".odp", "impress8", zip, "application/vnd.oasis.opendocument.presentation"},
};

// A zip file's local header: where the lengths of the entry's name and of
// its extra field are, and its size, after which the name follows.
constexpr size_t zip_name_length = 26;
constexpr size_t zip_extra_length = 28;
constexpr size_t zip_header_size = 30;

std::string file_name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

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
    if (format.mimetype.empty())
        return file_begins_with(path, format.signature);
    // The first entry of the zip file is "mimetype", stored, so its content
    // follows the local header, the name and the header's extra field as
    // it is. The lengths are little-endian 16-bit numbers.
    constexpr std::string_view entry = "mimetype";
    const std::string head = file_start(path, zip_header_size + entry.size() + 0xffff + format.mimetype.size());
    auto number_at = [&](size_t at) {
        return static_cast<uint8_t>(head[at]) | static_cast<uint8_t>(head[at + 1]) << 8;
    };
    if (!head.starts_with(format.signature) || head.size() < zip_header_size + entry.size() ||
        number_at(zip_name_length) != entry.size() || head.compare(zip_header_size, entry.size(), entry) != 0)
        return false;
    const size_t content = zip_header_size + entry.size() + number_at(zip_extra_length);
    return head.size() >= content + format.mimetype.size() &&
           head.compare(content, format.mimetype.size(), format.mimetype) == 0;
}

std::string not_valid_text(const std::string& path, const office_format& format) {
    return file_name(path) + " is not a valid " + std::string(format.extension) + " document";
}

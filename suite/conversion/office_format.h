#pragma once

#include <span>
#include <string>
#include <string_view>

// An office format that drennet opens with the import filter its extension
// names, never by LibreOffice's guess from the content: a file that is not
// what its name says must fail rather than become a PDF of something else.
struct office_format {
    // What the office makes of such a file once loaded.
    enum class kind { text, spreadsheet, presentation };

    std::string_view extension;  // ".docx", lower case
    std::string_view filter;     // LibreOffice's import filter
    std::string_view signature;  // the bytes every such file begins with
    std::string_view mimetype;   // an OpenDocument's media type, "" for the others
    kind document;
};

// Every office format, in the order drennet lists them.
std::span<const office_format> office_formats();

// The office format named by the extension of `path` (in any case): .docx,
// .doc, .rtf, .odt, .xlsx, .xls, .ods, .pptx, .ppt or .odp. Null for any
// other file (text, images, ...), which LibreOffice's detection reads.
const office_format* office_format_of(const std::string& path);

// True when the file at `path` begins with the format's signature (a zip
// file, an OLE compound file, "{\rtf"); an OpenDocument must also begin
// with its "mimetype" entry naming the format's media type, as the
// standard wants, since LibreOffice's filter for one kind may take
// another kind's package, and an Office Open XML file must not begin with
// one. The resident converter, which cannot name a filter, relies on it
// together with the kind of document the office loaded.
bool has_signature(const std::string& path, const office_format& format);

// "NAME is not a valid .EXT document", NAME being the file name of `path`.
std::string not_valid_text(const std::string& path, const office_format& format);

#include "suite/drennet/taken_formats.h"

#include <functional>

#include "suite/drennet/message/message_conversion.h"
#include "suite/conversion/office_format.h"

namespace {

// The text of a kind whose reader is its own program: what it runs with,
// or why it cannot run.
using reader_check = std::function<platform::result<std::string, reader_unavailable>()>;

struct taken_format {
    std::string_view extension;
    std::string_view how;
    reader_check reader = nullptr;  // none: the office or qpdf, which the doctor checks on its own
};

constexpr std::string_view message_how = "message: header block, body and each attachment in one PDF";

// Besides the office formats, which are listed from their own table.
const taken_format other_formats[] = {
    {".pdf", "PDF: checked with qpdf and copied"},
    {".txt", "text: LibreOffice"},
    {".csv", "text: LibreOffice (Calc)"},
    {".html", "web page: LibreOffice (nothing it links is fetched)"},
    {".htm", "web page: LibreOffice (nothing it links is fetched)"},
    {".png", "image: LibreOffice"},
    {".jpg", "image: LibreOffice"},
    {".jpeg", "image: LibreOffice"},
    {".gif", "image: LibreOffice"},
    {".bmp", "image: LibreOffice"},
    {".tif", "image: LibreOffice"},
    {".tiff", "image: LibreOffice"},
    {".eml", message_how, message_reader_versions},
    {".msg", message_how, message_reader_versions},
};

std::string row(std::string_view extension, const std::string& how) {
    return std::string(extension) + "\t" + how + "\n";
}

}  // namespace

std::string taken_formats_text() {
    std::string text;
    for (const office_format& format : office_formats())
        text += row(format.extension, "office document: LibreOffice, opened as \"" + std::string(format.filter) + "\"");
    for (const taken_format& format : other_formats) {
        if (!format.reader) {
            text += row(format.extension, std::string(format.how));
            continue;
        }
        const auto reader = format.reader();
        text += row(format.extension, reader.ok() ? std::string(format.how) + " (" + reader.value() + ")"
                                                  : "not available: " + reader.error().why);
    }
    return text;
}

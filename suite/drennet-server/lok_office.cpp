#include "suite/drennet-server/lok_office.h"

#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitInit.h>
#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include "platform/text/file_url.h"
#include "suite/conversion/office_format.h"

namespace {

// The office's word for a kind of document.
int office_document_type(office_format::kind kind) {
    switch (kind) {
        case office_format::kind::text:
            return LOK_DOCTYPE_TEXT;
        case office_format::kind::spreadsheet:
            return LOK_DOCTYPE_SPREADSHEET;
        case office_format::kind::presentation:
            break;
    }
    return LOK_DOCTYPE_PRESENTATION;
}

constexpr char office_folder[] = "/usr/lib/libreoffice/program";

// The office's last error text, or `fallback` when it has none.
std::string office_error(lok::Office& office, const std::string& fallback) {
    char* text = office.getError();
    std::string error = text && *text ? text : fallback;
    if (text)
        office.freeError(text);
    for (char& c : error)  // one line
        if (c == '\n' || c == '\r')
            c = ' ';
    return error;
}

}  // namespace

platform::result<lok_office, std::string> lok_office::start(const std::string& profile) {
    const std::string profile_url = platform::file_url(profile);
    lok::Office* office = lok::lok_cpp_init(office_folder, profile_url.c_str());
    if (!office)
        return std::string("LibreOfficeKit did not start from ") + office_folder;
    return lok_office(std::unique_ptr<lok::Office>(office));
}

lok_office::lok_office(std::unique_ptr<lok::Office> office) : office_(std::move(office)) {}
lok_office::lok_office(lok_office&&) noexcept = default;
lok_office::~lok_office() = default;

drennet_outcome lok_office::convert(const std::string& source, const std::string& output) {
    // Batch: no dialog may wait for an answer nobody gives.
    std::unique_ptr<lok::Document> document(office_->documentLoad(platform::file_url(source).c_str(), "Batch=true"));
    // The same words as the office's own command line, so that a document
    // fails warm as it fails cold.
    if (!document)
        return {drennet_not_converted, "Error: source file could not be loaded"};
    // The office cannot be told which filter to use here, so an office
    // file must at least have loaded as the kind its extension names: a
    // .docx that is a spreadsheet inside fails as it fails cold.
    if (const office_format* format = office_format_of(source);
        format && document->getDocumentType() != office_document_type(format->document))
        return {drennet_not_converted, "Error: source file is not a " + std::string(format->extension) + " document"};
    if (!document->saveAs(platform::file_url(output).c_str(), "pdf", nullptr))
        return {drennet_not_converted, office_error(*office_, "Error: the PDF could not be written")};
    return {};
}

/*
 * pdf_page_count loads the whole file with qpdf and counts its pages, turning zero pages or any
 * exception into a one-line reason. looks_like_pdf only compares the file's first bytes.
 */
#include "suite/conversion/pdf_check.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <exception>

#include "suite/conversion/file_start.h"

platform::result<int, std::string> pdf_page_count(const std::string& path) {
    try {
        QPDF pdf;
        // Damage that qpdf can recover from still counts as readable; only its printed warnings
        // are silenced.
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        const size_t pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
        if (pages == 0)
            return std::string("it has no page");
        return static_cast<int>(pages);
    } catch (const std::exception& e) {
        return std::string(e.what());  // qpdf's reason names the file and the place
    }
}

bool looks_like_pdf(const std::string& path) {
    return file_begins_with(path, "%PDF-");
}

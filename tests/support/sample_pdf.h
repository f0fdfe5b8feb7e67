#pragma once

// For tests: small real PDFs written with libqpdf (link PdfEngine_core).
// Each page shows one line of text; the outline is the engine's, with its
// entries naming their page in the three ways a PDF can.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>
#include <utility>
#include <vector>

#include "suite/PdfEngine/pdf_outline.h"

struct sample_bookmark {
    enum class target {
        explicit_dest,
        goto_action,
        named_dest
    };
    sample_bookmark(std::string title, int page, target how = target::explicit_dest,
                    std::vector<sample_bookmark> kids = {}, bool open = true)
        : title(std::move(title)), page(page), how(how), kids(std::move(kids)), open(open) {}

    std::string title;
    int page;  // 0-based
    target how;
    std::vector<sample_bookmark> kids;
    bool open;
};

namespace sample_pdf_detail {

inline QPDFObjectHandle text_page(QPDF& pdf, const std::string& text) {
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", font}}));
    QPDFObjectHandle contents = QPDFObjectHandle::newStream(&pdf, "BT /F1 14 Tf 20 100 Td (" + text + ") Tj ET\n");
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 300 200] >>");
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", contents);
    return page;
}

// Sends each written entry the way its sample asks: the engine writes an
// explicit /Dest; a GoTo action or a named destination carries it instead.
inline void route_bookmarks(QPDFObjectHandle parent, const std::vector<sample_bookmark>& items,
                            QPDFObjectHandle dests) {
    QPDFObjectHandle node = parent.getKey("/First");
    for (const auto& item : items) {
        QPDFObjectHandle dest = node.getKey("/Dest");
        if (item.how == sample_bookmark::target::goto_action) {
            node.removeKey("/Dest");
            node.replaceKey("/A",
                            QPDFObjectHandle::newDictionary({{"/S", QPDFObjectHandle::newName("/GoTo")}, {"/D", dest}}));
        } else if (item.how == sample_bookmark::target::named_dest) {
            const std::string name = "/d" + std::to_string(dests.getKeys().size());
            dests.replaceKey(name, dest);
            node.replaceKey("/Dest", QPDFObjectHandle::newName(name));
        }
        route_bookmarks(node, item.kids, dests);
        node = node.getKey("/Next");
    }
}

inline std::vector<outline_item> outline_items(const std::vector<sample_bookmark>& bookmarks) {
    std::vector<outline_item> items;
    for (const auto& bookmark : bookmarks)
        items.push_back({bookmark.title, bookmark.page, {"/XYZ", "0", "150", "null"}, bookmark.open,
                         outline_items(bookmark.kids)});
    return items;
}

}  // namespace sample_pdf_detail

// Writes a PDF with one page per text (plain ASCII, no parentheses) and the
// given outline.
inline void write_sample_pdf(const std::string& path, const std::vector<std::string>& page_texts,
                             const std::vector<sample_bookmark>& outline = {}) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pages(pdf);
    for (const std::string& text : page_texts)
        pages.addPage(QPDFPageObjectHelper(sample_pdf_detail::text_page(pdf, text)), false);
    if (!outline.empty()) {
        write_outline(pdf, sample_pdf_detail::outline_items(outline));
        QPDFObjectHandle dests = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        sample_pdf_detail::route_bookmarks(pdf.getRoot().getKey("/Outlines"), outline, dests);
        pdf.getRoot().replaceKey("/Dests", dests);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

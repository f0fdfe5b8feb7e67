#pragma once

// For tests: small real PDFs written with libqpdf (link pdf_merge or libqpdf). Each page shows one line
// of text; the outline is built by hand, with the three ways a PDF can
// name a bookmark's page.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>
#include <utility>
#include <vector>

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

inline int visible(const std::vector<sample_bookmark>& kids) {
    int n = 0;
    for (const auto& kid : kids)
        n += 1 + (kid.open ? visible(kid.kids) : 0);
    return n;
}

inline void add_bookmarks(QPDF& pdf, QPDFObjectHandle parent, const std::vector<sample_bookmark>& items,
                          const std::vector<QPDFPageObjectHelper>& pages, QPDFObjectHandle dests) {
    QPDFObjectHandle previous;
    for (const auto& item : items) {
        QPDFObjectHandle node = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        node.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(item.title));
        node.replaceKey("/Parent", parent);
        QPDFObjectHandle dest = QPDFObjectHandle::newArray(
            {pages.at(item.page).getObjectHandle(), QPDFObjectHandle::newName("/XYZ"), QPDFObjectHandle::newInteger(0),
             QPDFObjectHandle::newInteger(150), QPDFObjectHandle::newNull()});
        switch (item.how) {
            case sample_bookmark::target::explicit_dest:
                node.replaceKey("/Dest", dest);
                break;
            case sample_bookmark::target::goto_action:
                node.replaceKey(
                    "/A", QPDFObjectHandle::newDictionary({{"/S", QPDFObjectHandle::newName("/GoTo")}, {"/D", dest}}));
                break;
            case sample_bookmark::target::named_dest: {
                const std::string name = "/d" + std::to_string(dests.getKeys().size());
                dests.replaceKey(name, dest);
                node.replaceKey("/Dest", QPDFObjectHandle::newName(name));
                break;
            }
        }
        if (!item.kids.empty()) {
            add_bookmarks(pdf, node, item.kids, pages, dests);
            const int n = visible(item.kids);
            node.replaceKey("/Count", QPDFObjectHandle::newInteger(item.open ? n : -n));
        }
        if (previous.isInitialized()) {
            previous.replaceKey("/Next", node);
            node.replaceKey("/Prev", previous);
        } else {
            parent.replaceKey("/First", node);
        }
        parent.replaceKey("/Last", node);
        previous = node;
    }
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
        QPDFObjectHandle root = pdf.getRoot();
        QPDFObjectHandle dests = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
        sample_pdf_detail::add_bookmarks(pdf, outlines, outline, pages.getAllPages(), dests);
        outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(sample_pdf_detail::visible(outline)));
        root.replaceKey("/Outlines", outlines);
        root.replaceKey("/Dests", dests);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

/*
 * Embeds files in an existing PDF with qpdf and gives each one a top-level outline entry.
 * attach_files loads the PDF and registers every file as an embedded file under a key prefixed
 * with its 1-based index. It then calls add_outline_entries to splice the new entries into the
 * outline. The result is written to a sibling "<pdf>.attached", which is renamed over the original
 * only once complete; on any exception or failed rename that sibling is removed and the original
 * stays as it was.
 */
#include "suite/drennet/message/attached_files.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

// Adds an outline entry for each file, opening the first page, at the
// file's position among the entries at the top.
void add_outline_entries(QPDF& document, const std::vector<attached_file>& files) {
    // A PDF without an outline gets an empty one attached to its catalog, so the new entries
    // always have a parent.
    QPDFObjectHandle root = document.getRoot();
    QPDFObjectHandle outlines = root.getKey("/Outlines");
    if (!outlines.isDictionary()) {
        outlines = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
        outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
        root.replaceKey("/Outlines", outlines);
    }
    std::vector<QPDFObjectHandle> entries;
    // Collects the existing top-level entries in order by following /Next from /First.
    for (QPDFObjectHandle entry = outlines.getKey("/First"); entry.isDictionary(); entry = entry.getKey("/Next"))
        entries.push_back(entry);
    // Every new entry jumps to the first page, fitted to the window; a PDF with no pages makes
    // at() throw, and attach_files turns that into its error.
    const QPDFObjectHandle first_page = QPDFPageDocumentHelper(document).getAllPages().at(0).getObjectHandle();
    for (const attached_file& file : files) {
        QPDFObjectHandle entry = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
        entry.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(file.name));
        entry.replaceKey("/Parent", outlines);
        entry.replaceKey("/Dest", QPDFObjectHandle::newArray({first_page, QPDFObjectHandle::newName("/Fit")}));
        // A position past the end clamps to the end. Files are inserted in order, so each position
        // counts the entries already placed: [A, B] with positions 1 and 3 gives [A, X, B, Y].
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(std::min(file.outline_position, entries.size())),
                       entry);
    }
    // Relinks the whole chain from the vector, dropping the old links first so the first entry
    // keeps no /Prev and the last no /Next.
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].removeKey("/Prev");
        entries[i].removeKey("/Next");
        if (i > 0)
            entries[i].replaceKey("/Prev", entries[i - 1]);
        if (i + 1 < entries.size())
            entries[i].replaceKey("/Next", entries[i + 1]);
    }
    outlines.replaceKey("/First", entries.front());
    outlines.replaceKey("/Last", entries.back());
    // The existing /Count, or 0 when there is none, grows by the number of new entries.
    const long long shown = outlines.getKey("/Count").isInteger() ? outlines.getKey("/Count").getIntValue() : 0;
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(shown + static_cast<long long>(files.size())));
}

}  // namespace

platform::result<void, std::string> attach_files(const std::string& pdf, const std::vector<attached_file>& files) {
    if (files.empty())
        return {};
    const std::string written = pdf + ".attached";
    try {
        QPDF document;
        document.processFile(pdf.c_str());
        QPDFEmbeddedFileDocumentHelper embedded(document);
        for (size_t i = 0; i < files.size(); ++i) {
            auto spec = QPDFFileSpecObjectHelper::createFileSpec(document, files[i].name, files[i].path);
            // Two attachments may share a name; each keeps its own entry.
            embedded.replaceEmbeddedFile(std::to_string(i + 1) + " " + files[i].name, spec);
        }
        add_outline_entries(document, files);
        QPDFWriter writer(document, written.c_str());
        writer.write();
    } catch (const std::exception& e) {
        std::remove(written.c_str());
        return std::string(e.what());
    }
    // Reached only after a complete write, so pdf is replaced in one step or not at all.
    if (std::rename(written.c_str(), pdf.c_str()) != 0) {
        std::remove(written.c_str());
        return "cannot rename " + written + " over " + pdf;
    }
    return {};
}

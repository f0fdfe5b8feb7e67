/*
 * Converts a PDF outline to and from a tree of outline_item values that holds no QPDF objects.
 * Reading maps every page object to its index once, then walks each top-level entry recursively.
 * Each entry's destination becomes a page index shifted by page_offset, and the rest of the
 * destination is kept as PDF text. Writing builds fresh indirect dictionaries under a new
 * /Outlines root, links siblings with /First, /Last, /Prev and /Next, and gives each parent a
 * /Count taken from visible_count. An empty item list removes the outline instead.
 */
#include "suite/PdfEngine/pdf_outline.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <map>

namespace {

// Keys are the page objects' object/generation pairs, so a destination's indirect page reference
// can be looked up directly; values count pages in document order from 0.
std::map<QPDFObjGen, int> page_indexes(QPDF& pdf) {
    std::map<QPDFObjGen, int> indexes;
    int index = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
        indexes[page.getObjectHandle().getObjGen()] = index++;
    return indexes;
}

outline_item read_item(QPDFOutlineObjectHelper& source, const std::map<QPDFObjGen, int>& pages, int page_offset) {
    outline_item item;
    item.title = source.getTitle();
    // A negative count marks an entry whose children are hidden; zero or a positive count is read
    // as open.
    item.open = source.getCount() >= 0;
    // getDest resolves named destinations and GoTo actions to an explicit
    // [page view...] array.
    QPDFObjectHandle dest = source.getDest();
    // Only an array whose first item is an indirect reference is mapped; any other destination
    // leaves page empty, but the title and children are still read.
    if (dest.isArray() && dest.getArrayNItems() > 0 && dest.getArrayItem(0).isIndirect()) {
        auto found = pages.find(dest.getArrayItem(0).getObjGen());
        if (found != pages.end()) {
            // Example: a destination on the third page (index 2) of a file read with page_offset
            // 10 becomes page 12 in the combined document.
            item.page = found->second + page_offset;
            for (int i = 1; i < dest.getArrayNItems(); ++i)
                item.view.push_back(dest.getArrayItem(i).unparseResolved());
        }
    }
    // Recursion follows the outline's nesting, one call per entry at every depth.
    for (QPDFOutlineObjectHelper& kid : source.getKids())
        item.kids.push_back(read_item(kid, pages, page_offset));
    return item;
}

// How many entries show below an open entry with these children.
int visible_count(const std::vector<outline_item>& kids) {
    int count = 0;
    // Each child counts itself, plus its own visible descendants only when it is open. Example:
    // two kids, the first open with three leaf kids, give (1 + 3) + 1 = 5.
    for (const outline_item& kid : kids)
        count += 1 + (kid.open ? visible_count(kid.kids) : 0);
    return count;
}

QPDFObjectHandle destination(const outline_item& item, const std::vector<QPDFObjectHandle>& pages) {
    // No page, or an index outside the pages the file holds now, gives null, and the entry is then
    // written without /Dest.
    if (!item.page || *item.page < 0 || *item.page >= static_cast<int>(pages.size()))
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle page = pages[*item.page];
    auto dest = QPDFObjectHandle::newArray({page});
    try {
        // The view was read as PDF text from another file, so nothing of
        // that file's objects travels into this one.
        for (const std::string& part : item.view)
            dest.appendItem(QPDFObjectHandle::parse(part));
    } catch (const std::exception&) {
        // One view part that fails to parse drops the whole view and falls back to the bare page,
        // rather than writing a partial destination.
        dest = QPDFObjectHandle::newArray({page});
    }
    // A destination holding only the page gets /Fit, so it is a complete explicit destination.
    if (dest.getArrayNItems() == 1)
        dest.appendItem(QPDFObjectHandle::newName("/Fit"));
    return dest;
}

void add_children(QPDF& pdf, QPDFObjectHandle parent, const std::vector<outline_item>& items,
                  const std::vector<QPDFObjectHandle>& pages) {
    QPDFObjectHandle previous;
    for (const outline_item& item : items) {
        // Every entry becomes a new indirect dictionary; nothing of a source file's outline
        // objects is reused.
        QPDFObjectHandle node = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        node.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(item.title));
        node.replaceKey("/Parent", parent);
        QPDFObjectHandle dest = destination(item, pages);
        if (!dest.isNull())
            node.replaceKey("/Dest", dest);
        if (!item.kids.empty()) {
            add_children(pdf, node, item.kids, pages);
            const int below = visible_count(item.kids);
            // Positive for an open entry and negated for a closed one: the same sign rule
            // read_item uses to set open.
            node.replaceKey("/Count", QPDFObjectHandle::newInteger(item.open ? below : -below));
        }
        // The first sibling becomes the parent's /First; each later one is chained both ways to
        // the one before it.
        if (previous.isInitialized()) {
            previous.replaceKey("/Next", node);
            node.replaceKey("/Prev", previous);
        } else {
            parent.replaceKey("/First", node);
        }
        // Rewritten on every pass, so after the loop /Last names the final sibling.
        parent.replaceKey("/Last", node);
        previous = node;
    }
}

}  // namespace

std::vector<outline_item> read_outline(QPDF& pdf, int page_offset) {
    const std::map<QPDFObjGen, int> pages = page_indexes(pdf);
    QPDFOutlineDocumentHelper outlines(pdf);
    std::vector<outline_item> items;
    for (QPDFOutlineObjectHelper& top : outlines.getTopLevelOutlines())
        items.push_back(read_item(top, pages, page_offset));
    return items;
}

void write_outline(QPDF& pdf, const std::vector<outline_item>& items) {
    QPDFObjectHandle root = pdf.getRoot();
    if (items.empty()) {
        // Nothing to write: any existing outline is dropped.
        root.removeKey("/Outlines");
        return;
    }
    std::vector<QPDFObjectHandle> pages;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
        pages.push_back(page.getObjectHandle());
    QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    add_children(pdf, outlines, items, pages);
    // The root's count is the number of entries visible when every top-level entry is shown.
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(visible_count(items)));
    root.replaceKey("/Outlines", outlines);
}

#pragma once

#include <optional>
#include <string>
#include <vector>

class QPDF;

// One entry of a PDF outline (bookmark), held apart from any QPDF so that
// the entries of several files can be combined into one document.
struct outline_item {
    std::string title;              // UTF-8
    std::optional<int> page;        // 0-based page index in the combined document
    std::vector<std::string> view;  // the destination after its page, as PDF text ("/XYZ", "0", ...)
    bool open = true;               // children shown
    std::vector<outline_item> kids;
};

// The outline of `pdf` as a tree. Destinations (explicit, named or in a
// GoTo action) become page indexes plus `page_offset`; an entry whose page
// cannot be found keeps its title and children but has no page.
std::vector<outline_item> read_outline(QPDF& pdf, int page_offset);

// Replaces the outline of `pdf` by `items`; page indexes refer to the pages
// `pdf` holds now.
void write_outline(QPDF& pdf, const std::vector<outline_item>& items);

#pragma once

// For tests: what the qpdf and pdftotext programs see in a PDF file: whether
// it passes qpdf --check, its pages' texts and its outline. Checking with
// the programs keeps the code under test out of the judgement.

#include <cpprest/json.h>

#include <string>
#include <vector>

#include "tests/support/run_captured.h"

struct pdf_facts {
    bool valid = false;                   // qpdf --check passed
    std::vector<std::string> page_texts;  // one per page, blanks at the ends removed
    std::string outline;                  // e.g. "Report@1{Intro@1,Part@2-{Sub@2}}" (see below)
};

namespace pdf_facts_detail {

inline std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// title@page (1-based; "@?" when it has no page), "-" when closed, then the
// children in braces.
inline std::string outline_text(const web::json::array& items) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty())
            text += ",";
        text += item.at("title").as_string();
        const auto& page = item.at("destpageposfrom1");
        text += page.is_null() ? "@?" : "@" + std::to_string(page.as_integer());
        const auto& kids = item.at("kids").as_array();
        if (kids.size() > 0) {
            text += item.at("open").as_bool() ? "" : "-";
            text += "{" + outline_text(kids) + "}";
        }
    }
    return text;
}

}  // namespace pdf_facts_detail

inline pdf_facts read_pdf_facts(const std::string& path, const std::string& scratch_dir) {
    pdf_facts facts;
    facts.valid = run_captured({"/usr/bin/qpdf", "--check", path}, scratch_dir).status == 0;
    if (!facts.valid)
        return facts;
    const captured_run text = run_captured({"/usr/bin/pdftotext", "-enc", "UTF-8", path, "-"}, scratch_dir);
    // pdftotext ends every page with a form feed.
    std::string page;
    for (char c : text.out) {
        if (c == '\f') {
            facts.page_texts.push_back(pdf_facts_detail::trimmed(page));
            page.clear();
        } else {
            page += c;
        }
    }
    const captured_run json = run_captured({"/usr/bin/qpdf", "--json", "--json-key=outlines", path}, scratch_dir);
    facts.outline = pdf_facts_detail::outline_text(web::json::value::parse(json.out).at("outlines").as_array());
    return facts;
}

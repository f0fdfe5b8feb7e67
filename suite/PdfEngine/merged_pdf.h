#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/result/result.h"
#include "suite/PdfEngine/pdf_outline.h"

class QPDF;

// A PDF being built from several files: the pages of the first file, then
// those of each appended file in order. Each file's own outline is kept
// under one new top-level outline entry per file, which opens that file's
// first page. Nothing is written before save(); the files are only read.
class merged_pdf {
public:
    // Opens `path` (with `password` when it is encrypted). `title` names the
    // file's outline entry; empty means the file name without ".pdf".
    static platform::result<std::unique_ptr<merged_pdf>> open(const std::string& path, const std::string& password,
                                                              const std::string& title);
    ~merged_pdf();

    // Appends every page of `path`; a file that cannot be read changes nothing.
    platform::result<void> append(const std::string& path, const std::string& password, const std::string& title);

    // Writes the combined document to `path` through a new file in the same
    // folder that is renamed over `path` once complete, so `path` is never
    // half written, also when it is the first file itself.
    platform::result<void> save(const std::string& path);

    int page_count() const;

private:
    merged_pdf() = default;

    // The appended files stay open until the end: their pages are copied
    // into the first file's document only when it is written.
    std::unique_ptr<QPDF> document_;
    std::vector<std::unique_ptr<QPDF>> appended_;
    std::vector<outline_item> sections_;
};

// The outline title for a file: its name without the folder and without a
// final ".pdf" in any letter case ("/tmp/Report.PDF" -> "Report").
std::string outline_title_for(const std::string& path);

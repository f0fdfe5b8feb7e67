/*
 * Merges PDF files with qpdf: open reads the first file into document_, each append copies another
 * file's pages onto its end, and save writes the result through a replacement file. Every qpdf
 * call runs inside guarded, which turns its exceptions into sys_error values. For each file a
 * section entry is built from its own outline and the page index its pages start at, and the
 * entries are collected in sections_ until save writes them as the outline. The sources read by
 * append are kept in appended_ for the object's lifetime.
 */
#include "suite/PdfEngine/merged_pdf.h"

#include <strings.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/filesystem/replacement_file.h"

namespace {

// qpdf reports every failure by an exception; here each becomes a value
// naming the call and the file.
template <typename Work>
platform::result<void> guarded(const std::string& call, Work&& work) {
    // An empty result means success.
    try {
        work();
        return {};
    } catch (const QPDFSystemError& e) {
        // A system error keeps its errno, so callers can map it to a more specific code.
        return platform::sys_error{call, e.getErrno(), e.what()};
    } catch (const std::exception& e) {
        // Any other failure has no errno and carries code 0.
        return platform::sys_error{call, 0, e.what()};
    }
}

platform::result<std::unique_ptr<QPDF>> read_pdf(const std::string& path, const std::string& password) {
    auto pdf = std::make_unique<QPDF>();
    // Damage qpdf can repair is reported as warnings on stderr; the merge
    // goes on with the repaired file, as a viewer would show it.
    pdf->setSuppressWarnings(true);
    // An empty password is passed as no password at all.
    auto read = guarded("open(" + path + ")",
                        [&] { pdf->processFile(path.c_str(), password.empty() ? nullptr : password.c_str()); });
    if (!read.ok())
        return read.error();
    return pdf;
}

int pages_of(QPDF& pdf) {
    return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

outline_item section(const std::string& path, const std::string& title, QPDF& pdf, int first_page) {
    outline_item entry;
    entry.title = title.empty() ? outline_title_for(path) : title;
    // A file without pages gets an entry that opens no page.
    if (pages_of(pdf) > 0)
        entry.page = first_page;
    entry.kids = read_outline(pdf, first_page);
    return entry;
}

}  // namespace

platform::result<std::unique_ptr<merged_pdf>> merged_pdf::open(const std::string& path, const std::string& password,
                                                               const std::string& title) {
    auto pdf = read_pdf(path, password);
    if (!pdf.ok())
        return pdf.error();
    std::unique_ptr<merged_pdf> merged(new merged_pdf);
    merged->document_ = std::move(pdf.value());
    // The first file's pages start at index 0.
    auto outline = guarded("outline(" + path + ")",
                           [&] { merged->sections_.push_back(section(path, title, *merged->document_, 0)); });
    if (!outline.ok())
        return outline.error();
    return merged;
}

merged_pdf::~merged_pdf() = default;

platform::result<void> merged_pdf::append(const std::string& path, const std::string& password,
                                          const std::string& title) {
    auto source = read_pdf(path, password);
    if (!source.ok())
        return source.error();
    QPDFPageDocumentHelper target(*document_);
    // Counted before copying, this is both the new file's first page index and the point to roll
    // back to; with 3 pages already there the new file starts at index 3.
    const size_t pages_before = target.getAllPages().size();
    outline_item entry;
    auto added = guarded("append(" + path + ")", [&] {
        // The section is read from the source before its pages are copied.
        entry = section(path, title, *source.value(), static_cast<int>(pages_before));
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source.value()).getAllPages())
            target.addPage(page, false);
    });
    if (!added.ok()) {
        // Take back the pages of this file that did arrive.
        std::vector<QPDFPageObjectHelper> pages = target.getAllPages();
        // Removes from the end down to pages_before, so the earlier files' pages stay; with 3
        // before and 5 now, pages 5 and 4 go.
        for (size_t i = pages.size(); i > pages_before; --i)
            target.removePage(pages[i - 1]);
        return added.error();
    }
    // Only a fully appended file gets its source kept and its section recorded.
    appended_.push_back(std::move(source.value()));
    sections_.push_back(std::move(entry));
    return {};
}

platform::result<void> merged_pdf::save(const std::string& path) {
    auto file = platform::replacement_file::create(path);
    if (!file.ok())
        return file.error();
    // qpdf writes through stdio; its stream is closed before the commit,
    // which then flushes the file itself to the disk.
    std::unique_ptr<FILE, int (*)(FILE*)> stream(::fdopen(::dup(file.value().fd()), "wb"), &std::fclose);
    if (!stream)
        return platform::last_error("fdopen(" + file.value().path() + ")");
    auto written = guarded("write(" + file.value().path() + ")", [&] {
        write_outline(*document_, sections_);
        QPDFWriter writer(*document_);
        writer.setOutputFile(file.value().path().c_str(), stream.get(), false);
        writer.write();
    });
    // On this path the stream is still owned and closed by its unique_ptr, and the replacement
    // file is not committed.
    if (!written.ok())
        return written;
    // Buffered output is flushed only here, so a failing fclose is a failed write.
    if (std::fclose(stream.release()) != 0)
        return platform::last_error("write(" + file.value().path() + ")");
    return file.value().commit();
}

int merged_pdf::page_count() const {
    return pages_of(*document_);
}

std::string outline_title_for(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    constexpr std::string_view suffix = ".pdf";
    // The name must be longer than the suffix: "a.pdf" gives "a", but ".pdf" stays as it is.
    if (name.size() > suffix.size() &&
        ::strncasecmp(name.c_str() + name.size() - suffix.size(), suffix.data(), suffix.size()) == 0)
        name.resize(name.size() - suffix.size());
    return name;
}

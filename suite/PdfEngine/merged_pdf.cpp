#include "suite/PdfEngine/merged_pdf.h"

#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <filesystem>
#include <utility>

namespace {

// qpdf reports every failure by an exception; here each becomes a value
// naming the call and the file.
template <typename Work>
platform::result<void> guarded(const std::string& call, Work&& work) {
    try {
        work();
        return {};
    } catch (const QPDFSystemError& e) {
        return platform::sys_error{call, e.getErrno(), e.what()};
    } catch (const std::exception& e) {
        return platform::sys_error{call, 0, e.what()};
    }
}

platform::result<std::unique_ptr<QPDF>> read_pdf(const std::string& path, const std::string& password) {
    auto pdf = std::make_unique<QPDF>();
    // Damage qpdf can repair is reported as warnings on stderr; the merge
    // goes on with the repaired file, as a viewer would show it.
    pdf->setSuppressWarnings(true);
    auto read = guarded("open(" + path + ")", [&] {
        pdf->processFile(path.c_str(), password.empty() ? nullptr : password.c_str());
    });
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
    if (pages_of(pdf) > 0)
        entry.page = first_page;
    entry.kids = read_outline(pdf, first_page);
    return entry;
}

// A new file beside the target that is removed again unless it is renamed
// into place.
class pending_file {
public:
    explicit pending_file(const std::string& target) {
        const std::filesystem::path p(target);
        path_ = (p.parent_path() / ("." + p.filename().string() + ".XXXXXX")).string();
        fd_ = ::mkstemp(path_.data());
    }
    ~pending_file() {
        if (stream_)
            std::fclose(stream_);
        else if (fd_ >= 0)
            ::close(fd_);
        if (!renamed_ && fd_ >= 0)
            ::unlink(path_.c_str());  // nothing to report: the save has failed already
    }
    pending_file(const pending_file&) = delete;
    pending_file& operator=(const pending_file&) = delete;

    bool created() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    FILE* stream() {
        if (!stream_)
            stream_ = ::fdopen(fd_, "wb");
        return stream_;
    }

    // Flushes the data to the disk, then replaces `target` by this file.
    platform::result<void> commit(const std::string& target) {
        if (std::fflush(stream_) != 0 || ::fsync(fd_) != 0)
            return platform::last_error("fsync(" + path_ + ")");
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return platform::last_error("rename(" + path_ + ", " + target + ")");
        renamed_ = true;
        return {};
    }

private:
    std::string path_;
    int fd_ = -1;
    FILE* stream_ = nullptr;
    bool renamed_ = false;
};

}  // namespace

platform::result<std::unique_ptr<merged_pdf>> merged_pdf::open(const std::string& path,
                                                               const std::string& password,
                                                               const std::string& title) {
    auto pdf = read_pdf(path, password);
    if (!pdf.ok())
        return pdf.error();
    std::unique_ptr<merged_pdf> merged(new merged_pdf);
    merged->document_ = std::move(pdf.value());
    auto outline = guarded("outline(" + path + ")", [&] {
        merged->sections_.push_back(section(path, title, *merged->document_, 0));
    });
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
    const size_t pages_before = target.getAllPages().size();
    outline_item entry;
    auto added = guarded("append(" + path + ")", [&] {
        entry = section(path, title, *source.value(), static_cast<int>(pages_before));
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source.value()).getAllPages())
            target.addPage(page, false);
    });
    if (!added.ok()) {
        // Take back the pages of this file that did arrive.
        std::vector<QPDFPageObjectHelper> pages = target.getAllPages();
        for (size_t i = pages.size(); i > pages_before; --i)
            target.removePage(pages[i - 1]);
        return added.error();
    }
    appended_.push_back(std::move(source.value()));
    sections_.push_back(std::move(entry));
    return {};
}

platform::result<void> merged_pdf::save(const std::string& path) {
    pending_file file(path);
    if (!file.created())
        return platform::last_error("mkstemp(" + file.path() + ")");
    // A file replaced keeps who may read it.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0)
        (void)::fchmod(::fileno(file.stream()), existing.st_mode & 07777);  // else 0600 stays: safe
    if (!file.stream())
        return platform::last_error("fdopen(" + file.path() + ")");
    auto written = guarded("write(" + file.path() + ")", [&] {
        write_outline(*document_, sections_);
        QPDFWriter writer(*document_);
        writer.setOutputFile(file.path().c_str(), file.stream(), false);
        writer.write();
    });
    if (!written.ok())
        return written;
    return file.commit(path);
}

int merged_pdf::page_count() const {
    return pages_of(*document_);
}

std::string outline_title_for(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    constexpr std::string_view suffix = ".pdf";
    if (name.size() > suffix.size() &&
        ::strncasecmp(name.c_str() + name.size() - suffix.size(), suffix.data(), suffix.size()) == 0)
        name.resize(name.size() - suffix.size());
    return name;
}

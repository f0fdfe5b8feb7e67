/*
 * Takes the office's PDF out of its output folder in a fixed order: open `made` as a regular file,
 * copy its bytes into a replacement file for `target`, check the copy's pages, and only then
 * commit. A failure at any step returns before commit.
 */
#include "suite/conversion/office_pdf.h"

#include "platform/filesystem/regular_file.h"
#include "platform/filesystem/replacement_file.h"
#include "suite/conversion/pdf_check.h"

drennet_outcome take_office_pdf(const std::string& made, const std::string& source, const std::string& target) {
    const auto pdf = platform::open_regular_file(made);
    if (!pdf.ok())
        return {drennet_not_converted, "the office left no PDF for " + source.substr(source.rfind('/') + 1)};
    auto file = platform::replacement_file::create(target);
    if (!file.ok())
        return {drennet_not_written, "cannot write " + target + ": " + file.error().text()};
    if (auto copied = file.value().copy_from(pdf.value().get(), made); !copied.ok())
        return {drennet_not_written, "cannot write " + target + ": " + copied.error().text()};
    // Checked in the copy: what the office's folder holds may change meanwhile.
    if (auto pages = pdf_page_count(file.value().path()); !pages.ok())
        return {drennet_not_converted, "LibreOffice made no readable PDF of " + source + ": " + pages.error()};
    if (auto committed = file.value().commit(); !committed.ok())
        return {drennet_not_written, "cannot write " + target + ": " + committed.error().text()};
    return {};
}

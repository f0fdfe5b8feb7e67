/*
 * Builds small office documents as zip packages assembled in memory: each writer lays out its XML
 * parts as name and content pairs, in the order they must appear, and hands them to write_zip,
 * which alone touches the disk. Word and OpenDocument text go through a package helper that
 * supplies the fixed parts around the one part that holds the pages. write_xps first reads a font
 * file from disk and gives up before writing anything when that read returns nothing. Page texts
 * are pasted into the XML as they stand, so any markup characters in them become markup. Each
 * writer returns write_zip's verdict, or false earlier.
 */
#pragma once

// For tests and benchmarks: small real documents written from scratch, so
// converting them needs nothing but the converters under test. Office files
// and XPS packages are zip files of a few XML parts (written with
// libarchive: link it, e.g. PkgConfig libarchive); the XPS embeds
// DejaVuSans from fonts-dejavu-core so its text can be found in the PDF.
// Each page of a document carries the text it is given.

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/read_whole_file.h"

namespace office_samples {

using zip_parts = std::vector<std::pair<std::string, std::string>>;  // name, content; in order

// Writes the parts uncompressed, in order (an OpenDocument's "mimetype"
// must come first and be stored). False when the file cannot be written.
inline bool write_zip(const std::string& path, const zip_parts& parts) {
    // One writer per call, freed on every path below, including when opening the file fails.
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    archive_write_zip_set_compression_store(zip);
    // ok stays false once any step fails; the loop then stops, but the archive is still closed and
    // freed.
    bool ok = archive_write_open_filename(zip, path.c_str()) == ARCHIVE_OK;
    for (const auto& [name, content] : parts) {
        if (!ok)
            break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        // The size is set before the header is written, and archive_write_data must then report
        // exactly that many bytes, or the part counts as failed.
        archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        ok = archive_write_header(zip, entry) == ARCHIVE_OK &&
             archive_write_data(zip, content.data(), content.size()) == static_cast<la_ssize_t>(content.size());
        // Each entry is freed right after its data, so only one lives at a time.
        archive_entry_free(entry);
    }
    // Close is called before ok is tested, so it runs even after a failed entry, and its own
    // failure also turns the result false.
    ok = archive_write_close(zip) == ARCHIVE_OK && ok;
    archive_write_free(zip);
    return ok;
}

// Opens the XML parts of the zip-of-XML formats; the XPS document and page parts below go without
// it.
constexpr const char* xml_head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// A Word package around `document` (the whole word/document.xml) and,
// unless empty, `relationships` (word/_rels/document.xml.rels).
inline bool write_docx_package(const std::string& path, const std::string& document,
                               const std::string& relationships = {}) {
    // The content types map .rels and .xml by extension and mark the document part as the main
    // part; the root relationship points at it, so a reader finds the document.
    zip_parts parts = {
        {"[Content_Types].xml",
         std::string(xml_head) +
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
        {"_rels/.rels", std::string(xml_head) +
                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                            "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml", document},
    };
    // With the default empty argument the package has exactly three parts.
    if (!relationships.empty())
        parts.push_back({"word/_rels/document.xml.rels", relationships});
    return write_zip(path, parts);
}

// A Word document: one page per text.
inline bool write_docx(const std::string& path, const std::vector<std::string>& pages) {
    std::string body;
    // Pages are separated, not closed, by breaks: {"A", "B"} gives paragraph A, a paragraph
    // holding only a page-break run, then paragraph B. No pages gives an empty body.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        body += "<w:p><w:r><w:t>" + pages[i] + "</w:t></w:r></w:p>";
    }
    return write_docx_package(
        path, std::string(xml_head) +
                  "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                  body + "</w:body></w:document>");
}

// An OpenDocument text package around `content` (the whole content.xml).
inline bool write_odt_package(const std::string& path, const std::string& content) {
    // The mimetype part goes first, as OpenDocument needs.
    return write_zip(path,
                     {{"mimetype", "application/vnd.oasis.opendocument.text"},
                      {"META-INF/manifest.xml",
                       std::string(xml_head) +
                           "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                           "manifest:version=\"1.2\"><manifest:file-entry manifest:full-path=\"/\" "
                           "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/><manifest:file-entry "
                           "manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>"},
                      {"content.xml", content}});
}

// An OpenDocument text: one page per text.
inline bool write_odt(const std::string& path, const std::vector<std::string>& pages) {
    std::string body;
    // Every paragraph after the first takes style P1, which breaks before itself: {"A", "B", "C"}
    // gives a plain A, then B and C each on a new page.
    for (size_t i = 0; i < pages.size(); ++i)
        body += std::string(i > 0 ? "<text:p text:style-name=\"P1\">" : "<text:p>") + pages[i] + "</text:p>";
    return write_odt_package(
        path, std::string(xml_head) +
                  "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                  "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                  "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                  "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\">"
                  "<office:automatic-styles><style:style style:name=\"P1\" style:family=\"paragraph\">"
                  "<style:paragraph-properties fo:break-before=\"page\"/></style:style></office:automatic-styles>"
                  "<office:body><office:text>" +
                  body + "</office:text></office:body></office:document-content>");
}

// An OpenDocument presentation: one slide per text.
inline bool write_odp(const std::string& path, const std::vector<std::string>& slides) {
    std::string body;
    // Slides are named page1, page2 and so on from i + 1; each holds one 20 x 3 cm text frame set
    // 2 cm from the top left corner.
    for (size_t i = 0; i < slides.size(); ++i)
        body += "<draw:page draw:name=\"page" + std::to_string(i + 1) +
                "\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box>"
                "<text:p>" +
                slides[i] + "</text:p></draw:text-box></draw:frame></draw:page>";
    return write_zip(
        path, {{"mimetype", "application/vnd.oasis.opendocument.presentation"},
               {"META-INF/manifest.xml",
                std::string(xml_head) +
                    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                    "manifest:version=\"1.2\"><manifest:file-entry manifest:full-path=\"/\" "
                    "manifest:media-type=\"application/vnd.oasis.opendocument.presentation\"/><manifest:file-entry "
                    "manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>"},
               {"content.xml",
                std::string(xml_head) +
                    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\">"
                    "<office:body><office:presentation>" +
                    body + "</office:presentation></office:body></office:document-content>"}});
}

// A workbook of one sheet: `text` in A1 and 42 in C1 (B1 stays empty, so
// the text may run on into it).
inline bool write_xlsx(const std::string& path, const std::string& text) {
    // Shared prefix of every namespace and relationship type in this workbook, joined with the
    // rest of each URI below.
    const std::string ns = "http://schemas.openxmlformats.org/";
    // The text is an inline string held in the sheet itself, so the package has no shared-strings
    // part; C1 carries no type and so is a number.
    return write_zip(
        path,
        {{"[Content_Types].xml",
          std::string(xml_head) + "<Types xmlns=\"" + ns +
              "package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
         {"_rels/.rels", std::string(xml_head) + "<Relationships xmlns=\"" + ns +
                             "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                             "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                             "</Relationships>"},
         {"xl/workbook.xml", std::string(xml_head) + "<workbook xmlns=\"" + ns +
                                 "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
                                 "officeDocument/2006/relationships\"><sheets><sheet name=\"Sheet1\" "
                                 "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels", std::string(xml_head) + "<Relationships xmlns=\"" + ns +
                                            "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                                            "officeDocument/2006/relationships/worksheet\" "
                                            "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml",
          std::string(xml_head) + "<worksheet xmlns=\"" + ns +
              "spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text +
              "</t></is></c><c r=\"C1\"><v>42</v></c></row></sheetData></worksheet>"}});
}

// An XPS package (or, with `open_xps`, an OpenXPS one) of one document with
// one page of 8.5 x 11 inches per text: a blue box and the text. The
// document lists each page `references` times, as a crafted package that
// costs far more to render than its size says would.
inline bool write_xps(const std::string& path, const std::vector<std::string>& pages, bool open_xps = false,
                      int references = 1) {
    // Both the element namespace and the root relationship type follow open_xps; everything else
    // in the package is the same for either flavour.
    const std::string ns =
        open_xps ? "http://schemas.openxps.org/oxps/v1.0" : "http://schemas.microsoft.com/xps/2005/06";
    const std::string representation = open_xps ? "http://schemas.openxps.org/oxps/v1.0/fixedrepresentation"
                                                : "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation";
    const std::string font = read_whole_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // A missing or unreadable font ends the call before the zip is started, so no file is written.
    if (font.empty())
        return false;
    std::string page_list;
    zip_parts page_parts;
    // Each page is written once as its own part, 1.fpage, 2.fpage and so on, yet listed references
    // times in the document: pages {"A", "B"} with references 3 give six PageContent entries but
    // two page parts. With references at zero or below the document lists no pages.
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string name = "Documents/1/Pages/" + std::to_string(i + 1) + ".fpage";
        for (int copy = 0; copy < references; ++copy)
            page_list += "<PageContent Source=\"/" + name + "\"/>";
        // Sizes are in 1/96 inch: 8.5 x 96 = 816 and 11 x 96 = 1056. The box runs from one inch in
        // at (96, 96) to (400, 200), and the text's baseline sits at 300.
        page_parts.push_back(
            {name,
             "<FixedPage xmlns=\"" + ns +
                 "\" Width=\"816\" Height=\"1056\" xml:lang=\"en-US\">"
                 "<Path Data=\"M 96,96 L 400,96 400,200 96,200 Z\" Fill=\"#FF3366CC\"/>"
                 "<Glyphs OriginX=\"96\" OriginY=\"300\" FontRenderingEmSize=\"24\" FontUri=\"/Resources/font.ttf\" "
                 "UnicodeString=\"" +
                 pages[i] + "\" Fill=\"#FF000000\"/></FixedPage>"});
    }
    // The sequence names the one document, and the document names the pages; the font part is
    // reached by the absolute URI in each Glyphs element.
    zip_parts parts = {
        {"[Content_Types].xml",
         std::string(xml_head) +
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"fdseq\" ContentType=\"application/vnd.ms-package.xps-fixeddocumentsequence+xml\"/>"
             "<Default Extension=\"fdoc\" ContentType=\"application/vnd.ms-package.xps-fixeddocument+xml\"/>"
             "<Default Extension=\"fpage\" ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/>"
             "<Default Extension=\"ttf\" ContentType=\"application/vnd.ms-opentype\"/></Types>"},
        {"_rels/.rels", std::string(xml_head) +
                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"R1\" Type=\"" +
                            representation + "\" Target=\"/FixedDocSeq.fdseq\"/></Relationships>"},
        {"FixedDocSeq.fdseq", "<FixedDocumentSequence xmlns=\"" + ns +
                                  "\"><DocumentReference Source=\"/Documents/1/FixedDoc.fdoc\"/>"
                                  "</FixedDocumentSequence>"},
        {"Documents/1/FixedDoc.fdoc", "<FixedDocument xmlns=\"" + ns + "\">" + page_list + "</FixedDocument>"},
        {"Resources/font.ttf", font},
    };
    // The page parts follow the fixed parts, in page order.
    parts.insert(parts.end(), page_parts.begin(), page_parts.end());
    return write_zip(path, parts);
}

}  // namespace office_samples

#pragma once

// For tests: documents that draw a picture from outside themselves, as a
// hostile document would to copy a private file or to call a web address
// while it is converted. Each shows the text "Visible text" and one linked
// picture. Written with office_samples::write_zip (link libarchive).

#include <string>

#include "tests/support/office_samples.h"

namespace linked_documents {

// An OpenDocument text whose draw:image links `href` (a path, absolute or
// relative to the document as a package, or a URL).
inline bool write_odt(const std::string& path, const std::string& href) {
    return office_samples::write_odt_package(
        path, std::string(office_samples::xml_head) +
                  "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                  "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                  "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                  "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                  "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\">"
                  "<office:body><office:text><text:p>Visible text<draw:frame draw:name=\"linked\" "
                  "text:anchor-type=\"as-char\" svg:width=\"10cm\" svg:height=\"10cm\"><draw:image xlink:href=\"" +
                  href +
                  "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>"
                  "</office:text></office:body></office:document-content>");
}

// A Word document whose picture is an external relationship (r:link) to
// `target` (a file: URL, a path relative to the document's folder, or a
// URL).
inline bool write_docx(const std::string& path, const std::string& target) {
    const std::string ns = "http://schemas.openxmlformats.org/";
    return office_samples::write_docx_package(
        path,
        std::string(office_samples::xml_head) + "<w:document xmlns:w=\"" + ns +
            "wordprocessingml/2006/main\" xmlns:r=\"" + ns + "officeDocument/2006/relationships\" xmlns:wp=\"" + ns +
            "drawingml/2006/wordprocessingDrawing\" xmlns:a=\"" + ns + "drawingml/2006/main\" xmlns:pic=\"" + ns +
            "drawingml/2006/picture\"><w:body><w:p><w:r><w:t>Visible text</w:t></w:r></w:p><w:p><w:r><w:drawing>"
            "<wp:inline><wp:extent cx=\"3600000\" cy=\"3600000\"/><wp:docPr id=\"1\" name=\"linked\"/><a:graphic>"
            "<a:graphicData uri=\"" +
            ns +
            "drawingml/2006/picture\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"1\" name=\"linked\"/><pic:cNvPicPr/>"
            "</pic:nvPicPr><pic:blipFill><a:blip r:link=\"rId2\"/><a:stretch><a:fillRect/></a:stretch>"
            "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"3600000\" cy=\"3600000\"/>"
            "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
            "</a:graphic></wp:inline></w:drawing></w:r></w:p></w:body></w:document>",
        std::string(office_samples::xml_head) + "<Relationships xmlns=\"" + ns +
            "package/2006/relationships\"><Relationship Id=\"rId2\" Type=\"" + ns +
            "officeDocument/2006/relationships/image\" Target=\"" + target +
            "\" TargetMode=\"External\"/></Relationships>");
}

}  // namespace linked_documents

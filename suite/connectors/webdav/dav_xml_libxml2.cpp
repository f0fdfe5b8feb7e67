/*
 * Builds the PROPFIND and PROPPATCH request bodies as text and reads multistatus answers with
 * libxml2. Both readers parse through read_xml, then walk the tree with is and for_children, which
 * compare namespace URIs rather than prefixes, so any prefix the server picks matches.
 * parse_multistatus keeps only properties from propstats whose status line reads 200. It stores
 * them under keys of the form namespace, space, local name, which is the form
 * dav_resource::property looks up.
 */
#include "suite/connectors/webdav/dav_xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <memory>

namespace webdav {
namespace {

constexpr char dav_namespace[] = "DAV:";

// Frees the parsed document when an xml_document goes out of scope, so every return path of the
// readers releases the tree.
struct document_closer {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using xml_document = std::unique_ptr<xmlDoc, document_closer>;

std::string_view text_of(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// True only for element nodes whose namespace URI and local name both match; a null node, a text
// node or an unqualified element never matches.
bool is(const xmlNode* node, std::string_view ns, std::string_view name) {
    return node && node->type == XML_ELEMENT_NODE && node->ns && text_of(node->ns->href) == ns &&
           text_of(node->name) == name;
}

// xmlNodeGetContent returns the concatenated text of all descendants in a buffer the caller owns,
// so it is copied and then freed here.
std::string content_of(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text(text_of(content));
    xmlFree(content);
    return text;
}

// Visits only the direct children of `parent` that match; a null parent visits nothing.
template <typename Visit>
void for_children(const xmlNode* parent, std::string_view ns, std::string_view name, Visit&& visit) {
    for (const xmlNode* child = parent ? parent->children : nullptr; child; child = child->next) {
        if (is(child, ns, name))
            visit(child);
    }
}

// "HTTP/1.1 200 OK" -> 200.
int status_code(const std::string& line) {
    // Takes the number after the first space, and atoi stops at the next space; a line without a
    // space gives 0, which the callers treat as not 200.
    const size_t space = line.find(' ');
    return space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
}

xml_document read_xml(std::string_view xml) {
    // No entity expansion (XXE), no network, no DTD loading.
    return xml_document(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "answer.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// Escapes the three characters that matter in element content; values are only written between
// tags here.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string dav_resource::property(std::string_view ns, std::string_view name) const {
    // Keys are built the same way parse_multistatus stores them: ns "DAV:" and name
    // "getcontentlength" look up "DAV: getcontentlength".
    const auto found = properties.find(std::string(ns) + " " + std::string(name));
    return found == properties.end() ? std::string() : found->second;
}

std::string propfind_body(const std::vector<std::string>& dms_names) {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<D:propfind xmlns:D=\"DAV:\" xmlns:Z=\"urn:zentrik:dms\"><D:prop>"
        "<D:resourcetype/><D:getcontentlength/><D:getlastmodified/>";
    // Names go in unescaped, so each must already be a valid XML local name.
    for (const std::string& name : dms_names)
        body += "<Z:" + name + "/>";
    return body + "</D:prop></D:propfind>\n";
}

std::string proppatch_body(const std::vector<std::pair<std::string, std::string>>& dms_properties) {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:zentrik:dms\"><D:set><D:prop>";
    for (const auto& [name, value] : dms_properties)
        body += "<Z:" + name + ">" + escaped(value) + "</Z:" + name + ">";
    return body + "</D:prop></D:set></D:propertyupdate>\n";
}

dav_result<std::vector<dav_resource>> parse_multistatus(std::string_view xml) {
    const xml_document document = read_xml(xml);
    const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!is(root, dav_namespace, "multistatus"))
        return dav_error{dav_failure::failed, "the server's answer is not a WebDAV multistatus document"};
    std::vector<dav_resource> resources;
    for_children(root, dav_namespace, "response", [&](const xmlNode* response) {
        dav_resource resource;
        // When a response carries several hrefs, the last one wins.
        for_children(response, dav_namespace, "href", [&](const xmlNode* href) { resource.href = content_of(href); });
        for_children(response, dav_namespace, "propstat", [&](const xmlNode* propstat) {
            int status = 0;
            for_children(propstat, dav_namespace, "status",
                         [&](const xmlNode* line) { status = status_code(content_of(line)); });
            // Propstats with another status, such as 404 for properties the resource lacks, add
            // nothing, so property() later returns "" for them.
            if (status != 200)
                return;
            for_children(propstat, dav_namespace, "prop", [&](const xmlNode* prop) {
                for (const xmlNode* p = prop->children; p; p = p->next) {
                    if (p->type != XML_ELEMENT_NODE)
                        continue;
                    if (is(p, dav_namespace, "resourcetype"))
                        for_children(p, dav_namespace, "collection",
                                     [&](const xmlNode*) { resource.collection = true; });
                    // An element without a namespace is stored under a key that starts with a
                    // space.
                    const std::string ns(p->ns ? text_of(p->ns->href) : std::string_view());
                    resource.properties[ns + " " + std::string(text_of(p->name))] = content_of(p);
                }
            });
        });
        resources.push_back(std::move(resource));
    });
    return resources;
}

bool all_properties_set(std::string_view multistatus) {
    const xml_document document = read_xml(multistatus);
    const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!is(root, dav_namespace, "multistatus"))
        return false;
    bool all = true;
    bool any = false;
    for_children(root, dav_namespace, "response", [&](const xmlNode* response) {
        for_children(response, dav_namespace, "propstat", [&](const xmlNode* propstat) {
            for_children(propstat, dav_namespace, "status", [&](const xmlNode* line) {
                any = true;
                all = all && status_code(content_of(line)) == 200;
            });
        });
    });
    // An answer without any status line counts as not set, so an empty multistatus never reports
    // success.
    return any && all;
}

}  // namespace webdav

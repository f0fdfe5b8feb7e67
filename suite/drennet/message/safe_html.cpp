/*
 * Parses HTML with libxml2's recovering parser, then rewrites the tree in two steps. First every
 * style element is collected, its rules made inert and escaped, appended to `styles`, and removed.
 * Then cleaner walks the whole document, freeing comments, processing instructions and listed
 * elements with their subtrees, and rewriting attributes; a "cid:" src becomes a data: URL of a
 * matching image attachment and its id goes into shown_ids. Last, only the children of the root's
 * body element are serialised; if parsing fails or there is no body, html stays empty.
 */
#include "suite/drennet/message/safe_html.h"

#include <glib.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <strings.h>

#include <array>
#include <string_view>
#include <memory>
#include <vector>

namespace {

// Elements dropped with all they hold: they run code, show other
// documents, or name resources the office would fetch.
constexpr std::array dropped_elements = {"script", "iframe", "frame",  "frameset", "object", "embed",  "applet",
                                         "link",   "meta",   "base",   "audio",    "video",  "source", "track",
                                         "svg",    "math",   "portal", "template", "noembed"};

// Attributes whose value is a reference to something to load or open.
constexpr std::array reference_attributes = {"src",    "href",    "background", "poster",   "data",     "action",
                                             "srcset", "lowsrc",  "dynsrc",     "longdesc", "cite",     "codebase",
                                             "classid", "profile", "usemap",    "formaction", "icon",   "manifest",
                                             "archive", "xlink:href", "ping"};

// Case-insensitive: "SCRIPT" matches "script".
bool named(const xmlChar* name, const auto& names) {
    for (const char* each : names)
        if (::strcasecmp(reinterpret_cast<const char*>(name), each) == 0)
            return true;
    return false;
}

std::string text_of(const xmlChar* text) {
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Returns npos when `from` is past the point where the word could fit.
size_t find_caseless(const std::string& text, std::string_view word, size_t from) {
    for (size_t i = from; i + word.size() <= text.size(); ++i)
        if (::strncasecmp(text.c_str() + i, word.data(), word.size()) == 0)
            return i;
    return std::string::npos;
}

// Style text that loads nothing: every url(), image-set() and @import made
// inert (a function or rule the office does not know is ignored).
std::string without_urls(std::string style) {
    // Each match is replaced in place and the search resumes after the inserted text, so
    // "background:URL(x.png)" becomes "background:dropped(x.png)" and "@import" becomes
    // "@dropped", never matched twice.
    for (std::string_view word : {"url(", "image-set(", "@import"}) {
        const std::string inert = word.starts_with("@") ? "@dropped" : "dropped(";
        for (size_t at = find_caseless(style, word, 0); at != std::string::npos;
             at = find_caseless(style, word, at + inert.size()))
            style.replace(at, word.size(), inert);
    }
    return style;
}

class cleaner {
public:
    explicit cleaner(const std::vector<unpacked_message::attachment>& attachments, std::set<std::string>& shown)
        : attachments_(attachments), shown_(shown) {}

    void clean(xmlNodePtr node) {
        // next is taken first because the child may be freed; recursion follows the depth of the
        // tree.
        for (xmlNodePtr child = node->children; child;) {
            xmlNodePtr next = child->next;
            if (child->type == XML_COMMENT_NODE || child->type == XML_PI_NODE ||
                (child->type == XML_ELEMENT_NODE && named(child->name, dropped_elements))) {
                xmlUnlinkNode(child);
                xmlFreeNode(child);
            } else if (child->type == XML_ELEMENT_NODE) {
                clean_attributes(child);
                clean(child);
            }
            child = next;
        }
    }

private:
    void clean_attributes(xmlNodePtr element) {
        // next is saved first since xmlRemoveProp frees the attribute. Reference attributes go
        // unless a src inlines an image, names starting with "on" (onclick, onload) go, style is
        // rewritten through without_urls, and the rest stay.
        for (xmlAttrPtr attribute = element->properties; attribute;) {
            xmlAttrPtr next = attribute->next;
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
            const std::string text = text_of(value);
            xmlFree(value);
            const std::string name = text_of(attribute->name);
            if (named(attribute->name, reference_attributes)) {
                // Only src may be inlined; an href of "cid:..." is removed like any other
                // reference.
                const std::string inlined = name == "src" ? data_url_for(text) : std::string();
                if (inlined.empty())
                    xmlRemoveProp(attribute);
                else
                    xmlSetProp(element, attribute->name, reinterpret_cast<const xmlChar*>(inlined.c_str()));
            } else if (::strncasecmp(name.c_str(), "on", 2) == 0) {
                xmlRemoveProp(attribute);
            } else if (::strcasecmp(name.c_str(), "style") == 0) {
                xmlSetProp(element, attribute->name, reinterpret_cast<const xmlChar*>(without_urls(text).c_str()));
            }
            attribute = next;
        }
    }

    // The data: URL of the message's image that `reference` names by
    // "cid:", or "" for anything else.
    std::string data_url_for(const std::string& reference) {
        if (reference.size() < 4 || ::strncasecmp(reference.c_str(), "cid:", 4) != 0)
            return {};
        // "cid:<img1@x>" gives "img1@x", then compared exactly with each content_id.
        std::string id = reference.substr(4);
        if (id.starts_with("<") && id.ends_with(">"))
            id = id.substr(1, id.size() - 2);
        // The first image attachment with that id wins; an id matching only non-image attachments
        // gets "" and the attribute is removed.
        for (const unpacked_message::attachment& image : attachments_) {
            if (image.content_id != id || !image.media_type.starts_with("image/"))
                continue;
            gchar* encoded =
                g_base64_encode(reinterpret_cast<const guchar*>(image.content.data()), image.content.size());
            std::string url = "data:" + image.media_type + ";base64," + encoded;
            g_free(encoded);
            // Recorded so the caller knows which attachments the body already shows.
            shown_.insert(id);
            return url;
        }
        return {};
    }

    const std::vector<unpacked_message::attachment>& attachments_;
    std::set<std::string>& shown_;
};

xmlNodePtr child_named(xmlNodePtr node, const char* name) {
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && ::strcasecmp(reinterpret_cast<const char*>(child->name), name) == 0)
            return child;
    return nullptr;
}

std::string serialised(xmlDocPtr document, xmlNodePtr node) {
    xmlOutputBufferPtr out = xmlAllocOutputBuffer(nullptr);
    // Written in UTF-8 with format 0, so no indentation is added.
    htmlNodeDumpFormatOutput(out, document, node, "UTF-8", 0);
    xmlOutputBufferFlush(out);
    std::string text(reinterpret_cast<const char*>(xmlOutputBufferGetContent(out)), xmlOutputBufferGetSize(out));
    xmlOutputBufferClose(out);
    return text;
}

}  // namespace

safe_body make_safe_html(const std::string& html, const std::vector<unpacked_message::attachment>& attachments) {
    // RECOVER keeps a tree from broken markup, NONET forbids network access, IGNORE_ENC ignores
    // any declared charset so the input is read as UTF-8.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                           HTML_PARSE_IGNORE_ENC),
        xmlFreeDoc);
    safe_body safe;
    if (!document)
        return safe;
    xmlNodePtr root = xmlDocGetRootElement(document.get());
    if (!root)
        return safe;
    // Styles first: they are cleaned like the rest once moved out.
    std::vector<xmlNodePtr> styles;
    // Depth-first over elements without recursion; a style element's own children are not
    // searched.
    std::vector<xmlNodePtr> stack = {root};
    while (!stack.empty()) {
        xmlNodePtr node = stack.back();
        stack.pop_back();
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            if (::strcasecmp(reinterpret_cast<const char*>(child->name), "style") == 0)
                styles.push_back(child);
            else
                stack.push_back(child);
        }
    }
    for (xmlNodePtr style : styles) {
        xmlChar* text = xmlNodeGetContent(style);
        // Written back inside a style element: nothing may close it early.
        std::string rules = without_urls(text_of(text));
        // "</style>" inside the rules becomes "<\/style>"; the search resumes where the
        // replacement begins, which no longer matches.
        for (size_t at = rules.find("</"); at != std::string::npos; at = rules.find("</", at))
            rules.replace(at, 2, "<\\/");
        safe.styles += rules + "\n";
        xmlFree(text);
        xmlUnlinkNode(style);
        xmlFreeNode(style);
    }
    // Cleaning starts at the document node, so the head is cleaned too, though only the body is
    // written out.
    cleaner(attachments, safe.shown_ids).clean(reinterpret_cast<xmlNodePtr>(document.get()));
    xmlNodePtr body = child_named(xmlDocGetRootElement(document.get()), "body");
    // Each child of body is written in order; body's own tag is left out.
    for (xmlNodePtr node = body ? body->children : nullptr; node; node = node->next)
        safe.html += serialised(document.get(), node);
    return safe;
}

#pragma once

#include <set>
#include <string>
#include <vector>

#include "suite/drennet/message/unpacked_message.h"

// A message's HTML body made safe to hand to the office: parsed with
// libxml2's HTML parser and written back with nothing that reaches out or
// runs. Images named by "cid:" become data: URLs of the message's own
// image attachments; every other reference (src, href, background, url() in styles,
// ...) is dropped, as are scripts, frames, objects, links, meta and base
// elements, event attributes and comments. `styles` gets the content of
// the body's style elements (with their url() removed) for the page's head.
struct safe_body {
    std::string styles;
    std::string html;                  // the content of the body element
    std::set<std::string> shown_ids;  // the Content-IDs of the images it shows
};

safe_body make_safe_html(const std::string& html, const std::vector<unpacked_message::attachment>& attachments);

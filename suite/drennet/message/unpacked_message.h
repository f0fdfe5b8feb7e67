#pragma once

#include <string>
#include <vector>

// A message as the reader of its format found it, before anything is
// written: the header fields as the sender wrote them (decoded to UTF-8),
// the body and the attached files in the message's order.
struct unpacked_message {
    struct attachment {
        std::string name;        // as the sender named it, UTF-8
        std::string content;     // the decoded bytes
        std::string media_type;  // "image/png", "" when not known
        std::string content_id;  // without angle brackets, "" for none
    };

    std::string from;
    std::string to;
    std::string cc;
    std::string date;  // in the message's own offset, "" when it has none
    std::string subject;

    // The body as HTML: the message's own HTML when it has it, else its
    // plain text shown as written. Not yet cleaned of remote references.
    std::string body_html;

    // In the message's order; images the body shows by "cid:" are among
    // them and are left out of the list once shown.
    std::vector<attachment> attachments;
};

// Why a file could not be read as a message: what drennet says after its
// name ("is not a valid .eml document", "has more than 1000 parts").
struct unreadable_message {
    std::string reason;
};

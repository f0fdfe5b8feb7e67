#pragma once

#include <string>
#include <vector>

#include "platform/result/result.h"
#include "suite/drennet/message/unpacked_message.h"

// The folder a message is unpacked into, which is all that passes from
// the sandboxed reader (drennet-message) to drennet:
//   message.html   the header block and the body, safe for the office; the
//                  attachments' list goes where attachments_marker stands
//   parts.txt      one line per attachment in the message's order:
//                  "SIZE<TAB>FILE<TAB>NAME", FILE relative to the folder
//   parts/N/NAME   each attachment's bytes under a name safe as a file name

inline constexpr char attachments_marker[] = "<!--attachments-->";

// Writes `message` into the empty folder `folder`.
platform::result<void> write_message_folder(const unpacked_message& message, const std::string& folder);

// One attachment as parts.txt lists it.
struct listed_attachment {
    long long size = 0;
    std::string file;  // absolute
    std::string name;
};

// The attachments listed in `folder`'s parts.txt; an error when it cannot be
// read, a line is not of that form, or a file named (parts.txt and
// message.html too) is not a regular file in real folders.
platform::result<std::vector<listed_attachment>> read_attachment_list(const std::string& folder);

#pragma once

#include <string>
#include <string_view>

#include "suite/RepolinkManager/local_dms/store_error.h"

namespace local_dms {

struct document_name {
    std::string name;
    std::string extension;  // without the dot
};

// The name and extension of a new document or version: `title` up to its
// last dot and what follows it ("Report.v2.pdf" -> "Report.v2", "pdf").
// An empty title stands for the file name of `file`; a title without an
// extension takes the file's ("Report" for /tmp/x.pdf -> "Report", "pdf").
// A dot that starts the text does not start an extension (".profile").
document_name name_from_title(std::string_view title, std::string_view file);

// Refuses a name that cannot be a file name: empty, "." or "..", holding
// "/" or a control character (invalid_argument), or longer than 255 bytes
// as "name.extension" (name_too_long).
store_result<void> check_document_name(const document_name& name);

// True for a name that is one path component: not empty, "." or "..", no
// "/" or NUL, at most 255 bytes. What a name from a catalogue or a server
// must be before it becomes part of a path.
bool is_one_file_name(std::string_view name);

// Refuses a folder or customer text longer than 1024 bytes or holding a
// control character (invalid_argument); `what` names it in the message.
store_result<void> check_document_text(std::string_view what, std::string_view value);

}  // namespace local_dms

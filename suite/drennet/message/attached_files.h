#pragma once

#include <string>
#include <vector>

#include "platform/result/result.h"

// A file to carry inside a PDF as it is.
struct attached_file {
    std::string name;        // as the reader of the PDF sees it
    std::string path;
    size_t outline_position;  // its place among the top-level outline entries
};

// Embeds `files` in the PDF at `pdf` (its embedded files, which viewers
// list as attachments), each with a top-level outline entry of its name at
// its position that opens the first page (where the header block names
// it), through a new file renamed over `pdf`. Nothing changes when `files`
// is empty.
platform::result<void, std::string> attach_files(const std::string& pdf, const std::vector<attached_file>& files);

#pragma once

#include <string>

// Where the PDF of `source` goes in `folder`: the source's name with ".pdf"
// for its extension, or, when a file of that name is there already,
// "name (2).pdf", "name (3).pdf", ... so nothing the user has is replaced.
std::string pdf_target(const std::string& folder, const std::string& source);

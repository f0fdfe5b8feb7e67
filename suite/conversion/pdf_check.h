#pragma once

#include <string>

#include "platform/result/result.h"

// The number of pages of the PDF file at `path` when qpdf can read it and
// it has at least one page; otherwise why not (one line).
platform::result<int, std::string> pdf_page_count(const std::string& path);

// True when the file at `path` begins with "%PDF-", as every PDF does.
bool looks_like_pdf(const std::string& path);

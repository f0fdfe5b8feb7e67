#pragma once

#include <string_view>

// The Content-Type of a static file by its extension: the text after the
// last "." that follows the last "/", compared with its letter case
// ("page.HTML" is "text/plain"). Unknown or no extension: "text/plain".
std::string_view content_type(std::string_view path);

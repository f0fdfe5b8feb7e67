#pragma once

#include <string>
#include <string_view>

namespace platform {

// `path` (absolute) as a file URL, "file://" and the path with every byte
// but letters, digits and "-._~/" as %XX (upper-case hexadecimal), so
// that no character of the path can change how the URL is read.
std::string file_url(std::string_view path);

}  // namespace platform

#pragma once

#include <cstdarg>
#include <string>

namespace vexal {

// printf-style formatting with the Microsoft meaning of %S and %C (UTF-16
// string and character in a narrow format). Never reads past the arguments
// that the format names; a malformed conversion is copied as it stands.
std::string format_message(const char* format, va_list args);

}  // namespace vexal

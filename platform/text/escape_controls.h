#pragma once

#include <string>
#include <string_view>

namespace platform {

// `utf8` made safe to print on a terminal or in a log line: each control
// character (C0 U+0000..U+001F, DEL U+007F, C1 U+0080..U+009F) and each
// byte that is not part of well-formed UTF-8 becomes `\xHH` (its code
// point or byte, two upper-case hex digits); everything else stays as it
// is. A name from a store can then neither move the cursor, recolour the
// screen nor begin a forged line.
//   escape_controls("Report\x1b[2J")  ->  "Report\\x1B[2J"
//   escape_controls("a\nb")          ->  "a\\x0Ab"
std::string escape_controls(std::string_view utf8);

}  // namespace platform

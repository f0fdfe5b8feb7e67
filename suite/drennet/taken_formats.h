#pragma once

#include <string>
#include <string_view>

// What `drennet /formats` prints: one line per extension drennet takes,
// "EXT<TAB>HOW", the extension in lower case; a kind whose reader cannot
// run here says "not available: WHY" instead. Every kind of file drennet
// converts has its row in the one table of taken_formats.cpp.
std::string taken_formats_text();

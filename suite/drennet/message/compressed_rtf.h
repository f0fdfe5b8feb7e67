#pragma once

#include <optional>
#include <string>
#include <string_view>

// The RTF of an Outlook item's compressed RTF property (the LZ77 form
// "LZFu", or "MELA" stored as it is). Nothing when the data is damaged or
// says it holds more than `largest` bytes.
std::optional<std::string> decompressed_rtf(std::string_view compressed, size_t largest);

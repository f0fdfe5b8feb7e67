#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when both UTF-16 strings are the same without regard to letter case,
// the way the original platform compares names and paths ("Files" equals
// "FILES", "/Opt/App" equals "/opt/app"): unit by unit, each upper-cased by
// the Unicode simple mapping. Surrogates, and so letters outside the BMP,
// compare as they are.
bool equal_ignoring_case(std::u16string_view a, std::u16string_view b);

// The text with each unit upper-cased by that same mapping: the form in
// which names compare, and by which the original platform sorts them
// (the registry enumerates names in the order of this form, unit by unit).
std::u16string upper_case(std::u16string_view text);

}  // namespace platform

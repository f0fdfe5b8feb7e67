#pragma once

#include <string>
#include <string_view>
#include <vector>

// The pieces of `text` between any of the `separators`, empty pieces
// dropped: the URL dispatch's name for platform::split_at_any.
std::vector<std::u16string> split_tokens(std::u16string_view text, std::u16string_view separators);

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The pieces of `text` between separators, where every character of
// `separators` is a separator on its own. Empty pieces are dropped, so
// runs of separators and separators at either end leave nothing behind.
// An empty text gives no pieces; no separators give the text as one piece.
std::vector<std::u16string> split_at_any(std::u16string_view text, std::u16string_view separators);

}  // namespace platform

#include "Common/ZeltGwySrv/ZeltGateWay/url/split_tokens.h"

#include "platform/text/split.h"

// Each character of `separators` splits alone, so u"//" splits at every '/'.
std::vector<std::u16string> split_tokens(std::u16string_view text, std::u16string_view separators) {
    return platform::split_at_any(text, separators);
}

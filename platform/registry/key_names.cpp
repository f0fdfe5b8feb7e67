#include "platform/registry/key_names.h"

#include "platform/text/case_fold.h"
#include "platform/text/utf.h"

namespace platform::registry_names {

std::vector<std::u16string> split_path(std::u16string_view path) {
    std::vector<std::u16string> pieces;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start)
            pieces.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string fold_key(std::u16string_view name) {
    return to_utf8(upper_case(name));
}

bool fold_less(std::u16string_view a, std::u16string_view b) {
    return upper_case(a) < upper_case(b);
}

}  // namespace platform::registry_names

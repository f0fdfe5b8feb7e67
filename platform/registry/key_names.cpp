/*
 * Implements the key-name rules declared in key_names.h with the shared text helpers: paths split
 * at backslashes, and names keyed and compared by their upper-cased form.
 */
#include "platform/registry/key_names.h"

#include "platform/text/case_fold.h"
#include "platform/text/split.h"
#include "platform/text/utf.h"

namespace platform::registry_names {

std::vector<std::u16string> split_path(std::u16string_view path) {
    return split_at_any(path, u"\\");
}

std::string fold_key(std::u16string_view name) {
    return to_utf8(upper_case(name));
}

bool fold_less(std::u16string_view a, std::u16string_view b) {
    return upper_case(a) < upper_case(b);
}

}  // namespace platform::registry_names

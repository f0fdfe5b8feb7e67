#include "relaunchor/adapter_lookup.h"

#include <optional>

#include "platform/filesystem/filesystem.h"
#include "platform/registry/registry.h"
#include "platform/text/case_fold.h"
#include "platform/text/utf.h"

namespace {

// The text of a REG_SZ value that fits the caller's buffer, or nothing.
std::optional<std::u16string> fitting_text(const platform::registry_key& key, std::u16string_view name,
                                           std::size_t buffer_size) {
    const auto value = key.value(name);
    if (!value.ok() || value.value().type != platform::reg_sz || value.value().data.size() > 2 * buffer_size)
        return std::nullopt;
    std::u16string text = platform::data_as_text(value.value().data);
    // 2 * buffer_size bytes without a terminator leave no room for one.
    if (text.size() >= buffer_size)
        return std::nullopt;
    return text;
}

// A registered program path names this program when it leads to it, through
// links or "..", or when it is spelled as its path in another letter case.
bool names_own_program(std::u16string_view registered, std::u16string_view own_path) {
    std::u16string candidate(registered);
    if (registered.starts_with(u'/')) {
        if (const auto resolved = platform::resolved_path(platform::to_utf8(registered)); resolved.ok())
            candidate = platform::to_utf16(resolved.value());
    }
    return platform::equal_ignoring_case(candidate, own_path);
}

// The "Adapter" path of the subkey `name` of `extensions` when its default
// value names this program (`own_path`).
std::optional<std::u16string> matching_adapter(const platform::registry_key& extensions, std::u16string_view name,
                                               std::u16string_view own_path, std::size_t adapter_size) {
    std::u16string path = extensions.path();
    path += u'\\';
    path += name;
    const auto key = platform::registry_key::open(platform::registry_hive::local_machine, path);
    if (!key.ok())
        return std::nullopt;
    const auto program = fitting_text(key.value(), u"", adapter_size);
    if (!program || !names_own_program(*program, own_path))
        return std::nullopt;
    return fitting_text(key.value(), u"Adapter", adapter_size);
}

}  // namespace

bool find_adapter(std::u16string_view key_path, std::u16string& adapter, std::size_t adapter_size) {
    adapter.clear();
    const auto own_path = platform::own_program_path();
    if (!own_path.ok())
        return false;
    const auto extensions = platform::registry_key::open(platform::registry_hive::local_machine, key_path);
    if (!extensions.ok())
        return false;
    const auto names = extensions.value().subkeys();
    if (!names.ok())
        return false;
    const std::u16string own = platform::to_utf16(own_path.value());
    for (const std::u16string& name : names.value()) {
        if (auto found = matching_adapter(extensions.value(), name, own, adapter_size)) {
            adapter = std::move(*found);
            return true;
        }
    }
    return false;
}

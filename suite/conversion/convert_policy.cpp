/*
 * Reads the suite's conversion limits from the registry, machine before user, falling back to
 * defaults when a value is missing or 0. From them it derives the per-user limit on concurrent
 * conversions, held through slot files, and the sandbox program path.
 */
#include "suite/conversion/convert_policy.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/folder/private_folder.h"
#include "platform/registry/registry.h"

namespace {

constexpr char16_t settings_key[] = u"Software\\Zentrik\\PDF\\V1";
constexpr uint32_t default_timeout_seconds = 180;
constexpr uint32_t default_memory_mib = 2048;

}  // namespace

std::optional<uint32_t> conversion_setting(std::u16string_view name) {
    for (platform::registry_hive hive :
         {platform::registry_hive::local_machine, platform::registry_hive::current_user}) {
        const auto key = platform::registry_key::open(hive, settings_key);
        // A key that cannot be opened passes its error on as the value's, so the check below skips
        // this hive.
        const auto value = key.ok() ? key.value().value(name) : key.error();
        if (!value.ok() || value.value().type != platform::reg_dword || value.value().data.size() != 4)
            continue;
        const auto& data = value.value().data;
        // The bytes are little-endian, so B4 00 00 00 gives 180; the top byte is widened first so
        // its shift by 24 stays unsigned.
        return data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
    }
    return std::nullopt;
}

uint32_t positive_conversion_setting(std::u16string_view name, uint32_t fallback) {
    const auto number = conversion_setting(name);
    return number && *number > 0 ? *number : fallback;
}

std::chrono::seconds convert_timeout() {
    return std::chrono::seconds(positive_conversion_setting(u"ConvertTimeoutSeconds", default_timeout_seconds));
}

uint32_t convert_memory_mib() {
    return positive_conversion_setting(u"ConvertMemoryMiB", default_memory_mib);
}

unsigned max_conversions() {
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure, so -1/2 is 0 and max makes it 1; 8 processors give 4.
    return positive_conversion_setting(u"MaxConversions", static_cast<uint32_t>(std::max(1L, processors / 2)));
}

platform::result<platform::held_slot> wait_for_conversion_turn() {
    const auto temp = platform::user_temp_folder();
    if (!temp.ok())
        return temp.error();
    // The slot files sit in the per-user temp folder, so the user's separate processes count
    // against one limit.
    return platform::held_slot::wait_for(temp.value() + "conversion-slot-", max_conversions());
}

std::string sandbox_program() {
    const char* program = std::getenv("DRENNET_BWRAP");
    // An empty DRENNET_BWRAP counts as unset.
    return program && *program ? program : "/usr/bin/bwrap";
}

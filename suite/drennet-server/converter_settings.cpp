#include "suite/drennet-server/converter_settings.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/registry/registry.h"

namespace {

constexpr std::u16string_view settings_key = u"Software\\Zentrik\\PDF\\V1";

// The REG_DWORD `name`, machine then user; nothing when neither holds one.
std::optional<uint32_t> read_dword(std::u16string_view name) {
    for (auto hive : {platform::registry_hive::local_machine, platform::registry_hive::current_user}) {
        auto key = platform::registry_key::open(hive, settings_key);
        if (!key.ok())
            continue;
        auto value = key.value().value(name);
        if (!value.ok() || value.value().type != platform::reg_dword || value.value().data.size() != 4)
            continue;
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = number << 8 | value.value().data[static_cast<size_t>(i)];
        return number;
    }
    return std::nullopt;
}

// `name` when set to more than 0, else `fallback`.
uint32_t positive(std::u16string_view name, uint32_t fallback) {
    const auto number = read_dword(name);
    return number && *number > 0 ? *number : fallback;
}

}  // namespace

converter_settings read_converter_settings() {
    converter_settings settings;
    const auto resident = read_dword(u"ResidentConverter");
    settings.resident = !resident || *resident != 0;
    settings.idle = std::chrono::seconds(positive(u"ConverterIdleSeconds", 600));
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    const uint32_t max_conversions = positive(u"MaxConversions", static_cast<uint32_t>(std::max(1L, cores / 2)));
    settings.workers = positive(u"ConverterWorkers", std::min<uint32_t>(4, max_conversions));
    settings.max_jobs = positive(u"ConverterMaxJobs", 200);
    settings.memory_mib = positive(u"ConvertMemoryMiB", 2048);
    settings.timeout = std::chrono::seconds(positive(u"ConvertTimeoutSeconds", 180));
    return settings;
}

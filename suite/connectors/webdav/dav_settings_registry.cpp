#include "suite/connectors/webdav/dav_settings.h"

#include <cstring>
#include <optional>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace webdav {
namespace {

constexpr char16_t settings_key[] = u"Software\\Zentrik\\PDF\\V1";

std::optional<platform::registry_value> read_value(const char16_t* name) {
    for (auto hive : {platform::registry_hive::current_user, platform::registry_hive::local_machine}) {
        auto key = platform::registry_key::open(hive, settings_key);
        if (!key.ok())
            continue;
        if (auto value = key.value().value(name); value.ok())
            return value.value();
    }
    return std::nullopt;
}

}  // namespace

dav_settings read_dav_settings() {
    dav_settings settings;
    if (auto ca = read_value(u"WebDAVCAFile");
        ca && (ca->type == platform::reg_sz || ca->type == platform::reg_expand_sz))
        settings.ca_file = platform::to_utf8(platform::data_as_text(ca->data));
    if (auto seconds = read_value(u"WebDAVTimeoutSeconds");
        seconds && seconds->type == platform::reg_dword && seconds->data.size() == 4) {
        uint32_t number = 0;
        std::memcpy(&number, seconds->data.data(), sizeof number);  // little-endian, as the store keeps it
        if (number > 0)  // 0 would fail every request at once: taken as not set
            settings.request_timeout = std::chrono::seconds(number);
    }
    return settings;
}

}  // namespace webdav

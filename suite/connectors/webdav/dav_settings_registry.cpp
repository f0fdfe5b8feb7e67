/*
 * Reads the WebDAV connector's settings from the registry and adds collection URLs to the user's
 * server list. Single values are looked up in the user's hive first and the machine's hive second,
 * so a value the user set hides the machine's. The server list instead joins both hives, with the
 * user's entries first. A value of the wrong type or size counts as not set, and the default from
 * dav_settings stays.
 */
#include "suite/connectors/webdav/dav_settings.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace webdav {
namespace {

constexpr char16_t settings_key[] = u"Software\\Zentrik\\PDF\\V1";
constexpr char16_t servers_value[] = u"WebDAVServers";
// The search order is the user's hive, then the machine's. read_value stops at the first hive that
// holds the value, while read_dav_settings calls listed_in for both.
constexpr auto both_hives = {platform::registry_hive::current_user, platform::registry_hive::local_machine};

// Empty when the key cannot be opened or the value is absent; any failure of the registry layer
// counts as not set.
std::optional<platform::registry_value> value_in(platform::registry_hive hive, const char16_t* name) {
    auto key = platform::registry_key::open(hive, settings_key);
    if (!key.ok())
        return std::nullopt;
    auto value = key.value().value(name);
    return value.ok() ? std::optional(value.value()) : std::nullopt;
}

std::optional<platform::registry_value> read_value(const char16_t* name) {
    for (auto hive : both_hives) {
        if (auto value = value_in(hive, name))
            return value;
    }
    return std::nullopt;
}

// A number is taken only from a REG_DWORD of exactly four bytes; any other type, such as a REG_SZ
// "120", leaves the default in place.
std::optional<uint32_t> read_number(const char16_t* name) {
    auto value = read_value(name);
    if (!value || value->type != platform::reg_dword || value->data.size() != 4)
        return std::nullopt;
    uint32_t number = 0;
    std::memcpy(&number, value->data.data(), sizeof number);  // little-endian, as the store keeps it
    return number;
}

bool is_text(const platform::registry_value& value) {
    return value.type == platform::reg_sz || value.type == platform::reg_expand_sz;
}

// One hive's servers: every string of its WebDAVServers list, then WebDAVServer if it is text.
// Duplicates are kept.
std::vector<std::string> listed_in(platform::registry_hive hive) {
    std::vector<std::string> servers;
    if (auto list = value_in(hive, servers_value); list && list->type == platform::reg_multi_sz) {
        for (const std::u16string& text : platform::data_as_texts(list->data))
            servers.push_back(platform::to_utf8(text));
    }
    if (auto one = value_in(hive, u"WebDAVServer"); one && is_text(*one))
        servers.push_back(platform::to_utf8(platform::data_as_text(one->data)));
    return servers;
}

}  // namespace

dav_settings read_dav_settings() {
    dav_settings settings;
    if (auto ca = read_value(u"WebDAVCAFile"); ca && is_text(*ca))
        settings.ca_file = platform::to_utf8(platform::data_as_text(ca->data));
    // 0 would fail every request or download at once: taken as not set.
    if (auto seconds = read_number(u"WebDAVTimeoutSeconds"); seconds && *seconds > 0)
        settings.request_timeout = std::chrono::seconds(*seconds);
    // MiB are turned into bytes, so 64 becomes 64 << 20 = 67108864. The value is widened to 64
    // bits before the shift, so even the largest DWORD fits.
    if (auto mib = read_number(u"MaxDocumentMiB"); mib && *mib > 0)
        settings.max_document_bytes = int64_t{*mib} << 20;
    for (auto hive : both_hives) {
        for (std::string& server : listed_in(hive))
            settings.servers.push_back(std::move(server));
    }
    return settings;
}

dav_result<void> list_server(std::string_view url) {
    auto key = platform::registry_key::create(platform::registry_hive::current_user, settings_key);
    if (!key.ok())
        return dav_error{dav_failure::failed, "the settings cannot be written: " + key.error().text()};
    // Only the user's own list is read back, so the machine's entries are not copied into it. A
    // missing value, or one that is not a multi-string, starts an empty list.
    std::vector<std::u16string> servers;
    if (auto list = key.value().value(servers_value); list.ok() && list.value().type == platform::reg_multi_sz)
        servers = platform::data_as_texts(list.value().data);
    const std::u16string added = platform::to_utf16(url);
    // The URL is compared as exact UTF-16 text, so a spelling that differs in case or in a
    // trailing slash is added again.
    if (std::find(servers.begin(), servers.end(), added) != servers.end())
        return {};
    servers.push_back(added);
    if (auto written = key.value().set_value(servers_value, platform::multi_text_value(servers)); !written.ok())
        return dav_error{dav_failure::failed, "WebDAVServers cannot be written: " + written.error().text()};
    return {};
}

}  // namespace webdav

/*
 * Verifies the registry in two passes: first that neither hive exists yet fails to open, then that
 * each listed setting, where set, has the type the suite reads it as. The settings table pairs
 * hive, key, value name and expected kind. has_expected_type decides the match, and
 * expected_type_name words the message. The first mismatch ends the check with a zreg delete for
 * that one value, so later mismatches show only on a rerun.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"

#include <cerrno>
#include <optional>
#include <string>

#include "platform/registry/hive.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_value.h"
#include "platform/text/utf.h"

namespace {

constexpr char subject[] = "registry values";

using platform::registry_hive;

// The three ways the suite reads a value: a 32-bit number, one string, or a list of strings.
enum class kind {
    number,
    text,
    texts
};

// The settings the suite reads. A value read as a number takes its first
// four bytes whatever its type, so "4" stored as text reads as 52: a wrong
// type changes what the suite does without any message.
struct setting {
    registry_hive hive;
    const char16_t* key;
    const char16_t* name;
    kind expected;
};
constexpr char16_t settings_key[] = u"Software\\Zentrik\\PDF\\V1";
constexpr char16_t gateway_key[] = u"Software\\Zentrik\\PDF\\V1\\ZeltGateWay";
constexpr char16_t policy_key[] = u"Software\\Policies\\Zentrik\\Lumadoc 5.1\\Preferences";
// A setting read from both hives has one entry per hive; those read from one hive, such as
// InstallPath or the gateway's own values, have one. Table order is reporting order.
constexpr setting settings[] = {
    {registry_hive::local_machine, settings_key, u"InstallPath", kind::text},
    {registry_hive::local_machine, settings_key, u"AnalyticsEnabled", kind::number},
    {registry_hive::current_user, settings_key, u"AnalyticsEnabled", kind::number},
    {registry_hive::local_machine, settings_key, u"AnalyticsPropertyId", kind::text},
    {registry_hive::current_user, settings_key, u"AnalyticsPropertyId", kind::text},
    {registry_hive::current_user, settings_key, u"ConvertTimeoutSeconds", kind::number},
    {registry_hive::local_machine, settings_key, u"TrustedStores", kind::texts},
    {registry_hive::current_user, settings_key, u"TrustedStores", kind::texts},
    {registry_hive::local_machine, settings_key, u"ResidentConverter", kind::number},
    {registry_hive::current_user, settings_key, u"ResidentConverter", kind::number},
    {registry_hive::local_machine, settings_key, u"ConverterIdleSeconds", kind::number},
    {registry_hive::current_user, settings_key, u"ConverterIdleSeconds", kind::number},
    {registry_hive::local_machine, settings_key, u"ConverterWorkers", kind::number},
    {registry_hive::current_user, settings_key, u"ConverterWorkers", kind::number},
    {registry_hive::local_machine, settings_key, u"ConverterMaxJobs", kind::number},
    {registry_hive::current_user, settings_key, u"ConverterMaxJobs", kind::number},
    {registry_hive::local_machine, settings_key, u"WebDAVServer", kind::text},
    {registry_hive::current_user, settings_key, u"WebDAVServer", kind::text},
    {registry_hive::local_machine, settings_key, u"WebDAVServers", kind::texts},
    {registry_hive::current_user, settings_key, u"WebDAVServers", kind::texts},
    {registry_hive::local_machine, settings_key, u"MaxDocumentMiB", kind::number},
    {registry_hive::current_user, settings_key, u"MaxDocumentMiB", kind::number},
    {registry_hive::local_machine, settings_key, u"WebDAVCAFile", kind::text},
    {registry_hive::current_user, settings_key, u"WebDAVCAFile", kind::text},
    {registry_hive::local_machine, settings_key, u"WebDAVTimeoutSeconds", kind::number},
    {registry_hive::current_user, settings_key, u"WebDAVTimeoutSeconds", kind::number},
    {registry_hive::local_machine, settings_key, u"ConvertMemoryMiB", kind::number},
    {registry_hive::current_user, settings_key, u"ConvertMemoryMiB", kind::number},
    {registry_hive::local_machine, settings_key, u"MaxConversions", kind::number},
    {registry_hive::current_user, settings_key, u"MaxConversions", kind::number},
    {registry_hive::local_machine, policy_key, u"CollectData", kind::number},
    {registry_hive::current_user, policy_key, u"CollectData", kind::number},
    {registry_hive::current_user, gateway_key, u"Zelt_GateWay_features", kind::number},
    {registry_hive::current_user, gateway_key, u"ListenAddress", kind::text},
    {registry_hive::current_user, gateway_key, u"AllowedHosts", kind::texts},
    {registry_hive::current_user, gateway_key, u"HeadTimeoutSeconds", kind::number},
    {registry_hive::current_user, gateway_key, u"IdleTimeoutSeconds", kind::number},
    {registry_hive::current_user, gateway_key, u"MaxConnections", kind::number},
    {registry_hive::current_user, gateway_key, u"MaxBodyBytes", kind::number},
};

bool has_expected_type(const platform::registry_value& value, kind expected) {
    switch (expected) {
        case kind::number:
            // Both the type and a length of exactly four bytes are required, so a REG_DWORD with
            // short or extra data also counts as wrong.
            return value.type == platform::reg_dword && value.data.size() == 4;
        case kind::text:
            // Expandable strings are accepted as text, though the message names only REG_SZ.
            return value.type == platform::reg_sz || value.type == platform::reg_expand_sz;
        case kind::texts:
            return value.type == platform::reg_multi_sz;
    }
    return false;
}

const char* expected_type_name(kind expected) {
    switch (expected) {
        case kind::number:
            return "REG_DWORD";
        case kind::text:
            return "REG_SZ";
        case kind::texts:
            return "REG_MULTI_SZ";
    }
    return "";
}

std::string hive_name(registry_hive hive) {
    // Only two hives are used, so anything but local_machine is named HKCU.
    return hive == registry_hive::local_machine ? "HKLM" : "HKCU";
}

// A hive that exists but cannot be read hides every setting in it.
std::optional<finding> unreadable_hive(registry_hive hive) {
    // Opening the root with an empty path tests the hive as a whole. Success or ENOENT lets the
    // value pass go on. EACCES gets a chmod that makes the file readable. Any other error is
    // treated as damage and gets a mv that sets the file aside.
    const auto root = platform::registry_key::open(hive, u"");
    if (root.ok() || root.error().code == ENOENT)
        return std::nullopt;
    const std::string file = platform::hive_path(hive);
    if (root.error().code == EACCES)
        return wrong(subject, hive_name(hive) + " cannot be read: " + root.error().text(), "chmod a+r " + file);
    return wrong(
        subject,
        hive_name(hive) + " is damaged: " + root.error().text() + " (moving it aside starts its settings afresh)",
        "mv " + file + " " + file + ".damaged");
}

}  // namespace

finding check_registry_values() {
    for (registry_hive hive : {registry_hive::local_machine, registry_hive::current_user}) {
        // Hives come first, because an unreadable hive would otherwise make every value in it look
        // unset and pass.
        if (auto broken = unreadable_hive(hive))
            return *broken;
    }
    for (const setting& s : settings) {
        const auto key = platform::registry_key::open(s.hive, s.key);
        // Any failure to open the key or read the value is skipped as though the setting were
        // unset; only a value that was read and has the wrong type is reported.
        const auto value = key.ok() ? key.value().value(s.name) : key.error();
        if (!value.ok() || has_expected_type(value.value(), s.expected))
            continue;
        // Example: AnalyticsEnabled stored as REG_SZ under HKCU gives the key text
        // HKCU\Software\Zentrik\PDF\V1 and a zreg delete of that value alone.
        const std::string key_text = hive_name(s.hive) + "\\" + platform::to_utf8(s.key);
        const std::string name = platform::to_utf8(s.name);
        return wrong(subject,
                     key_text + "\\" + name + " is read as " + expected_type_name(s.expected) + " but holds " +
                         platform::type_name(value.value().type) + " data; deleting it restores the default",
                     "zreg delete \"" + key_text + "\" /v " + name + " /f");
    }
    return in_order(subject, "both hives read, every setting set has its type");
}

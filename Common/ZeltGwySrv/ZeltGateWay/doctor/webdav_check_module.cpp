// The doctor's WebDAV check, built as webdav_doctor_check.so: curl and
// libxml2 come with it, so they load when the doctor runs, not with every
// start of the gateway.
#include "Common/ZeltGwySrv/ZeltGateWay/doctor/webdav_doctor_check.h"

#include <optional>
#include <string>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "suite/connectors/webdav/dav_store.h"
#include "suite/connectors/webdav/netrc_credentials.h"

namespace {

constexpr char subject[] = "WebDAV server";
// The key searched under both hives.
constexpr char16_t settings_key[] = u"Software\\Zentrik\\PDF\\V1";

// The REG_SZ "WebDAVServer": the user's, else the machine's.
std::optional<std::string> configured_server() {
    // The current user comes first, so a user's setting wins; a hive whose key does not open, or
    // whose value is missing or of another type, falls through to the machine.
    for (auto hive : {platform::registry_hive::current_user, platform::registry_hive::local_machine}) {
        auto key = platform::registry_key::open(hive, settings_key);
        if (!key.ok())
            continue;
        if (auto value = key.value().value(u"WebDAVServer");
            value.ok() && (value.value().type == platform::reg_sz || value.value().type == platform::reg_expand_sz))
            return platform::to_utf8(platform::data_as_text(value.value().data));
    }
    return std::nullopt;
}

// Turns a failure kind into a command to try. `url` is null when the setting did not parse, so the
// placeholder HOST stands in for the host.
std::string fix_for(const webdav::dav_error& error, const webdav::collection_url* url, const std::string& server) {
    const std::string host = url ? url->host : "HOST";
    const std::string netrc = webdav::netrc_path();
    switch (error.kind) {
        case webdav::dav_failure::access_denied:
            // A denial whose text mentions "chmod 600" asks to tighten the netrc file's mode; any
            // other denial asks for a login line for the host.
            if (error.text.find("chmod 600") != std::string::npos)
                return "chmod 600 " + netrc;
            return "put \"machine " + host + " login NAME password PASSWORD\" into " + netrc + " (mode 0600)";
        case webdav::dav_failure::tls:
            return "zreg add \"HKCU\\Software\\Zentrik\\PDF\\V1\" /v WebDAVCAFile /d /path/to/ca.pem /f";
        case webdav::dav_failure::not_found:
            return "zdms init " + server;
        case webdav::dav_failure::invalid_argument:
            return "zreg add \"HKCU\\Software\\Zentrik\\PDF\\V1\" /v WebDAVServer /d https://HOST/PATH /f";
        // Any other kind points at the server itself.
        default:
            return "check that the server runs and answers at " + server;
    }
}

finding check() {
    const auto server = configured_server();
    // No setting means nothing to check, so the finding is in order, not wrong.
    if (!server)
        return in_order(subject, "no WebDAVServer setting: no WebDAV store to check");
    // Parsed only to name the host in a fix; whether opening succeeds decides the finding.
    const auto url = webdav::parse_collection_url(*server);
    auto opened = webdav::dav_store::open(*server);
    if (!opened.ok())
        return wrong(subject, opened.error().text, fix_for(opened.error(), url.ok() ? &url.value() : nullptr, *server));
    return in_order(subject, *server + " answers as a WebDAV collection");
}

}  // namespace

// C linkage keeps the name unmangled and default visibility exports it, so the loader finds it
// under the exact name "webdav_doctor_check".
extern "C" __attribute__((visibility("default"))) void webdav_doctor_check(finding* result) {
    *result = check();
}

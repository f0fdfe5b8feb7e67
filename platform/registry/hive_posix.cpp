#include "platform/registry/hive.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/text/utf.h"

namespace platform {
namespace {

// An unset and an empty variable mean the same, as the XDG rules say.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string home_folder() {
    if (std::string home = env("HOME"); !home.empty())
        return home;
    // Services may run without HOME; the password database still knows it.
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return "/";
}

}  // namespace

std::string hive_path(registry_hive hive) {
    const char* file = hive == registry_hive::current_user ? "HKCU.db" : "HKLM.db";
    if (std::string dir = env("ZENTRIK_REGISTRY_DIR"); !dir.empty())
        return dir + "/" + file;
    if (hive == registry_hive::local_machine)
        return std::string("/etc/zentrik/registry/") + file;
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty())
        config = home_folder() + "/.config";
    return config + "/zentrik/registry/" + file;
}

std::string key_display_name(registry_hive hive, std::u16string_view path) {
    std::string text = hive == registry_hive::current_user ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    if (!path.empty())
        text += "\\" + to_utf8(path);
    return text;
}

}  // namespace platform

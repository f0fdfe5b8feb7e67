#include "platform/sandbox/sandbox.h"

#include <initializer_list>
#include <string_view>

extern char** environ;

namespace platform {
namespace {

// Read by fontconfig, by the office's start script and its settings, by the
// dynamic loader (faster with its cache) and for the local time zone.
constexpr const char* system_files[] = {
    "/etc/fonts", "/etc/libreoffice", "/etc/ld.so.cache", "/etc/localtime", "/var/cache/fontconfig",
};

// Debian's /bin, /sbin, /lib and /lib64 are links into /usr.
constexpr const char* usr_links[][2] = {
    {"usr/bin", "/bin"}, {"usr/sbin", "/sbin"}, {"usr/lib", "/lib"}, {"usr/lib64", "/lib64"}};

bool is_locale_variable(std::string_view name) {
    return name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_");
}

void add(std::vector<std::string>& out, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words)
        out.emplace_back(word);
}

}  // namespace

std::vector<std::string> sandbox_environment(const std::string& home) {
    std::vector<std::string> out = {"PATH=/usr/bin:/bin", "HOME=" + home, "TMPDIR=/tmp"};
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        const size_t equals = variable.find('=');
        if (equals != std::string_view::npos && is_locale_variable(variable.substr(0, equals)))
            out.emplace_back(variable);
    }
    return out;
}

std::vector<std::string> sandboxed_argv(const std::string& bwrap, const sandbox_paths& paths,
                                        const std::vector<std::string>& argv) {
    std::vector<std::string> out = {bwrap};
    // --unshare-all: network, PID, IPC, UTS, cgroup and (where allowed) user
    // namespaces. --new-session: no TIOCSTI into our terminal.
    add(out, {"--unshare-all", "--die-with-parent", "--new-session", "--cap-drop", "ALL", "--clearenv"});
    for (const std::string& variable : sandbox_environment(paths.profile)) {
        const size_t equals = variable.find('=');
        add(out, {"--setenv", std::string_view(variable).substr(0, equals), std::string_view(variable).substr(equals + 1)});
    }
    add(out, {"--ro-bind", "/usr", "/usr"});
    for (const auto& [target, link] : usr_links)
        add(out, {"--symlink", target, link});
    for (const char* file : system_files)
        add(out, {"--ro-bind-try", file, file});
    add(out, {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
    // After the /tmp of its own, so that these stay visible inside it; the
    // document last, so that it stays read-only even inside a writable one.
    add(out, {"--bind", paths.profile, paths.profile, "--bind", paths.output, paths.output});
    for (const std::string& path : paths.read_only)
        add(out, {"--ro-bind", path, path});
    for (const auto& [folder, place] : paths.read_only_at)
        add(out, {"--ro-bind", folder, place});
    if (!paths.document.empty())
        add(out, {"--ro-bind", paths.document, paths.document});
    add(out, {"--chdir", paths.output, "--"});
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

}  // namespace platform

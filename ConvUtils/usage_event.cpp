#include "ConvUtils/usage_event.h"

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ConvUtils/CConvRegKey.h"
#include "ConvUtils/diag_log.h"
#include "ConvUtils/helper_command.h"
#include "ConvUtils/url_encode.h"
#include "platform/filesystem/filesystem.h"
#include "platform/process/process.h"
#include "platform/text/case_fold.h"
#include "platform/text/utf.h"

namespace {

constexpr const char16_t* policy_key = u"Software\\Policies\\Zentrik\\Lumadoc 5.1\\Preferences";
constexpr uint32_t undecided = 0xFFFFFFFF;
constexpr size_t text_buffer = 260;  // characters, with the terminator
constexpr size_t word_buffer = 260;  // Build.id words, with the terminator
constexpr std::u16string_view collector_name = u"/Analytics";
constexpr int below_normal_nice = 10;

// The number `name` under `key`: the machine's, or the user's when the
// machine's cannot be read; nothing when neither can.
std::optional<uint32_t> read_number(const std::u16string& key, const char16_t* name) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        uint32_t number = undecided;
        if (CConvRegKey(root, key.c_str(), name, undecided).ReadDWORD(number) == reg_error_success)
            return number;
    }
    return std::nullopt;
}

// The text `name` under `key`, machine then user; a text that would not
// fit its buffer cannot be read.
std::u16string read_text(const std::u16string& key, const char16_t* name) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        CConvRegKey value(root, key.c_str(), name, u"");
        uint32_t type = 0;
        uint32_t size = 0;
        if (value.QueryValueInfo(type, size) != reg_error_success)
            continue;
        const std::u16string text = value.GetString();
        if (text.size() < text_buffer)
            return text;
    }
    return {};
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Without an install folder the collector is looked for beside this
// program and one and two folders above it, never in the working folder,
// where anyone could leave a program of that name.
std::u16string collector_near_program() {
    const auto folder = platform::own_program_folder();
    const std::string base = folder.ok() ? folder.value() : std::string();
    for (const char* place : {"/Analytics", "/../Analytics"}) {
        if (file_exists(base + place))
            return platform::to_utf16(base + place);
    }
    return platform::to_utf16(base + "/../../Analytics");
}

bool is_space(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The first word of the file, at most 259 characters of it; "" when the
// file cannot be read or holds none.
std::u16string build_identifier(const std::u16string& install_folder) {
    std::ifstream in(platform::to_utf8(install_folder + u"Build.id"));
    std::string word;
    if (!(in >> word))
        return {};
    if (word.size() > word_buffer - 1)
        word.resize(word_buffer - 1);
    return std::u16string(trimmed(platform::to_utf16(word)));
}

}  // namespace

usage_event::usage_event(std::u16string_view key, std::u16string_view property_id) : settings_key(key) {
    const bool direct =
        settings_key.size() >= collector_name.size() &&
        platform::equal_ignoring_case(
            std::u16string_view(settings_key).substr(settings_key.size() - collector_name.size()), collector_name);
    if (!direct) {
        // The policy, when present, decides alone; the setting is read only
        // without it.
        std::optional<uint32_t> found = read_number(policy_key, u"CollectData");
        if (!found)
            found = read_number(settings_key, u"AnalyticsEnabled");
        uint32_t on = found.value_or(undecided);
        if (on == undecided) {
            on = 1;  // opt-out: on until the user or a policy says otherwise
            (void)CConvRegKey(HKEY_CURRENT_USER, settings_key.c_str(), u"AnalyticsEnabled", 1).WriteDWORD(1);
        }
        if (on != 1)
            return;
    }
    const std::u16string install = direct ? std::u16string() : read_text(settings_key, u"InstallPath");
    if (!install.empty())
        collector_path = install + u"Analytics";
    else
        collector_path = direct ? settings_key : collector_near_program();
    const std::u16string build = install.empty() ? std::u16string() : build_identifier(install);
    payload = url_encode(direct ? u"X" : settings_key) + u"|" + url_encode(build) + u"|" + std::u16string(property_id);
}

void usage_event::add(std::u16string_view name, std::u16string_view value) {
    name = trimmed(name);
    value = trimmed(value);
    if (name.empty() || value.empty())
        return;
    payload += u"|";
    payload += name;
    payload += u"|";
    payload += url_encode(value);
}

void usage_event::send() const {
    if (collector_path.empty())
        return;
    const std::u16string command_line = u"\"" + collector_path + u"\" " + payload;
    if (command_line.size() + 1 > command_line_buffer) {
        diag_log(2, "ERROR: usage_event::send() command line longer than %zu characters", command_line_buffer - 1);
        return;
    }
    const std::vector<std::string> argv = {platform::to_utf8(collector_path), platform::to_utf8(payload)};
    if (auto started = platform::spawn_unwaited(argv, {.nice_increment = below_normal_nice}); !started.ok())
        diag_log(2, "ERROR: usage_event::send() %s", started.error().text().c_str());
}

std::u16string analytics_property_id(std::u16string_view key) {
    const std::u16string id = read_text(std::u16string(key), u"AnalyticsPropertyId");
    return id.empty() ? u"UA-0000000-1" : id;
}

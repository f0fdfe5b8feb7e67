#include "Common/ZeltGwySrv/ZeltGateWay/doctor/checks.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/suite_folder.h"
#include "platform/filesystem/filesystem.h"
#include "platform/process/process.h"
#include "platform/process/program_output.h"

namespace {

constexpr char subject[] = "link handler";
constexpr char entry_name[] = "zeltgateway.desktop";
constexpr char make_default[] = "xdg-mime default zeltgateway.desktop x-scheme-handler/zeltgateway";
constexpr char xdg_mime[] = "/usr/bin/xdg-mime";
constexpr char system_path[] = "PATH=/usr/bin:/bin";

std::string environment_or(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Where desktop entries are looked up, the user's folder first, as xdg-open
// looks them up.
std::vector<std::string> application_folders() {
    const std::string home = environment_or("HOME", "/");
    std::vector<std::string> folders{environment_or("XDG_DATA_HOME", home + "/.local/share") + "/applications"};
    std::stringstream system_dirs(environment_or("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
    for (std::string dir; std::getline(system_dirs, dir, ':');) {
        if (!dir.empty())
            folders.push_back(dir + "/applications");
    }
    return folders;
}

std::string find_entry(const std::string& name) {
    for (const std::string& folder : application_folders()) {
        if (std::filesystem::is_regular_file(folder + "/" + name))
            return folder + "/" + name;
    }
    return {};
}

// The words of the entry's Exec line, split at blanks as xdg-open splits them.
std::vector<std::string> exec_words(const std::string& entry) {
    std::ifstream in(entry);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Exec=", 0) != 0)
            continue;
        std::stringstream words(line.substr(5));
        std::vector<std::string> out;
        for (std::string word; words >> word;)
            out.push_back(word);
        return out;
    }
    return {};
}

// An entry of the user's own shadows the system's entry of the same name.
// When it is the wrong one, removing it lets the suite's own entry through;
// reinstalling would leave it in the way.
std::string entry_fix(const std::string& entry) {
    if (!entry.empty() && entry.rfind(application_folders().front() + "/", 0) == 0)
        return "rm " + shell_word(entry);
    return reinstall_command();
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

finding check_scheme_handler() {
    if (!std::filesystem::exists(xdg_mime))
        return wrong(subject, "xdg-utils is missing: nothing hands zeltgateway: links to a program",
                     "apt-get install xdg-utils desktop-file-utils");
    // xdg-mime is a script of the system's and needs its tools, which the
    // desktop that opens links has on its PATH, whatever ours holds.
    const auto query = platform::run_for_output({xdg_mime, "query", "default", "x-scheme-handler/zeltgateway"},
                                                std::chrono::seconds(30), platform::environment_with(system_path));
    const std::string handler = query.ok() ? trimmed(query.value().text) : std::string();
    const std::string entry = find_entry(handler.empty() ? entry_name : handler);
    if (handler.empty()) {
        if (entry.empty())
            return wrong(subject, std::string("the desktop entry ") + entry_name + " is not installed",
                         reinstall_command());
        return wrong(subject, "no program opens zeltgateway: links", make_default);
    }
    if (handler != entry_name)
        return wrong(subject, "zeltgateway: links open " + handler + ", not the gateway", make_default);
    if (entry.empty())
        return wrong(subject, std::string("links name ") + entry_name + ", which no application folder holds",
                     reinstall_command());
    const std::vector<std::string> words = exec_words(entry);
    const bool passes_link = words.size() == 2 && (words[1] == "%u" || words[1] == "%U");
    const auto program = words.empty() ? platform::resolved_path("") : platform::resolved_path(words[0]);
    const auto own = platform::own_program_path();
    if (!passes_link || !program.ok() || !own.ok() || program.value() != own.value()) {
        const std::string exec = words.empty() ? "nothing" : words[0];
        return wrong(
            subject,
            entry + " starts " + exec + ", not " + (own.ok() ? own.value() : "this program") + " with the link",
            entry_fix(entry));
    }
    return in_order(subject, "zeltgateway: links start " + words[0] + " (" + entry + ")");
}

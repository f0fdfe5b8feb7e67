/*
 * Turns the words after the program name into a zdms_command. The first word picks a verb_shape
 * from a fixed table, and the loop separates options from positional words, checking each option
 * against the verb as it is met. The positional count is then checked against the shape's bounds,
 * and place_arguments spreads the words into fields. Options may therefore stand anywhere before
 * "--".
 */
#include "tools/zdms/zdms_command.h"

#include <map>

namespace {

// The bounds count positional words, with the store as the first; for example, add needs at least
// three: STORE LIBRARY FILE.
struct verb_shape {
    zdms_verb verb;
    size_t min_args;  // after the command word, options not counted
    size_t max_args;  // SIZE_MAX: no limit
};

// The table is built once, on first use. The trust row allows zero words so that "trust" alone can
// list servers.
const std::map<std::string, verb_shape>& verbs() {
    static const std::map<std::string, verb_shape> table = {
        {"init", {zdms_verb::init, 1, 1}},          {"add", {zdms_verb::add, 3, SIZE_MAX}},
        {"list", {zdms_verb::list, 1, 2}},          {"show", {zdms_verb::show, 2, 2}},
        {"export", {zdms_verb::export_file, 3, 3}}, {"check", {zdms_verb::check, 1, 1}},
        {"url", {zdms_verb::url, 2, SIZE_MAX}},      {"trust", {zdms_verb::trust, 0, 1}},
    };
    return table;
}

// Takes the value of an option such as --name, given as "--name VALUE" or "--name=VALUE".
platform::result<void, std::string> option_value(const std::vector<std::string>& args, size_t& i,
                                                 const std::string& option, std::string& value) {
    const std::string& word = args[i];
    // The inline form is taken only when "=" directly follows the option; "--name=" (7 characters
    // against 6, with "=" at index 6) yields an empty value.
    if (word.size() > option.size() && word[option.size()] == '=') {
        value = word.substr(option.size() + 1);
        return {};
    }
    // Otherwise the next argument becomes the value even if it starts with "--", and i moves past
    // it so the caller's loop skips it.
    if (i + 1 >= args.size())
        return option + " needs a value";
    value = args[++i];
    return {};
}

platform::result<void, std::string> read_option(const std::vector<std::string>& args, size_t& i,
                                                zdms_command& command) {
    const std::string& word = args[i];
    // The option is cut at the first "=", so "--folder=a=b" matches "--folder" and gets the value
    // "a=b".
    const std::string option = word.substr(0, word.find('='));
    std::string* text = nullptr;
    if (command.verb == zdms_verb::add && option == "--name") {
        command.name.emplace();
        // name is optional, so it is engaged here before its text is written; an add without
        // --name leaves it disengaged.
        text = &*command.name;
    } else if (command.verb == zdms_verb::add && option == "--folder") {
        text = &command.folder;
    } else if (command.verb == zdms_verb::add && option == "--customer") {
        text = &command.customer;
    } else if (command.verb == zdms_verb::url && word == "--cwa") {
        command.cwa = true;
        return {};
    } else if (command.verb == zdms_verb::export_file && word == "--force") {
        command.force = true;
        return {};
    } else {
        return "unknown option \"" + word + "\"";
    }
    return option_value(args, i, option, *text);
}

// Called only after the count checks, so every index read here is within the shape's minimum; add,
// for instance, has at least three words.
void place_arguments(const std::vector<std::string>& words, zdms_command& command) {
    command.store = words.empty() ? std::string() : words[0];
    switch (command.verb) {
        case zdms_verb::add:
            command.library = words[1];
            command.files.assign(words.begin() + 2, words.end());
            break;
        case zdms_verb::list:
            command.library = words.size() > 1 ? words[1] : "";
            break;
        case zdms_verb::export_file:
            command.target = words[2];
            // export stores its FILE in target, then shares show's handling of the ID in words[1].
            [[fallthrough]];
        case zdms_verb::show:
            command.ids.push_back(words[1]);
            break;
        case zdms_verb::url:
            command.ids.assign(words.begin() + 1, words.end());
            break;
        case zdms_verb::init:
        case zdms_verb::check:
        case zdms_verb::trust:
            break;
    }
}

}  // namespace

platform::result<zdms_command, std::string> parse_zdms_command(const std::vector<std::string>& args) {
    if (args.empty())
        return std::string("no command given");
    const auto shape = verbs().find(args[0]);
    if (shape == verbs().end())
        return "unknown command \"" + args[0] + "\"";
    zdms_command command;
    command.verb = shape->second.verb;
    std::vector<std::string> words;
    bool options_ended = false;
    for (size_t i = 1; i < args.size(); ++i) {
        // Only the first "--" ends options; any later "--" is kept as a positional word.
        if (!options_ended && args[i] == "--") {
            options_ended = true;
        } else if (!options_ended && args[i].size() > 1 && args[i].starts_with("--")) {
            if (auto read = read_option(args, i, command); !read.ok())
                return read.error();
        } else {
            words.push_back(args[i]);
        }
    }
    // Options are not counted, so for url the words "--cwa S L!1" give two positional words, which
    // meets the minimum of 2.
    if (words.size() < shape->second.min_args)
        return args[0] + ": missing arguments";
    if (words.size() > shape->second.max_args)
        return args[0] + ": too many arguments";
    place_arguments(words, command);
    return command;
}

const char* zdms_usage() {
    return "usage: zdms init STORE\n"
           "       zdms add STORE LIBRARY FILE... [--name N] [--folder F] [--customer C]\n"
           "       zdms list STORE [LIBRARY]\n"
           "       zdms show STORE ID\n"
           "       zdms export STORE ID FILE [--force]\n"
           "       zdms check STORE\n"
           "       zdms url [--cwa] STORE ID...\n"
           "       zdms trust [URL]\n"
           "       zdms help\n"
           "STORE is a folder (/home/you/dms) or a WebDAV collection URL\n"
           "(https://dms.example.com/dav/team).\n"
           "ID is LIBRARY!NUMBER.VERSION (LIBRARY!NUMBER: the latest version).\n"
           "export leaves an existing FILE alone unless --force is given.\n"
           "trust URL lets the login for URL's server go to that collection (init URL does it too);\n"
           "trust alone lists those collections.\n";
}

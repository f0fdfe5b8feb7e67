/*
 * Parses zreg's arguments into a zreg_command: the operation word, then the key (which sets hive
 * and path), then switches in any order. Each switch is upper-cased, has a leading "-" turned into
 * "/", is checked against the operation and is refused when repeated. Afterwards, an add that
 * names any value turns /t and /d into the value to write.
 */
#include "tools/zreg/zreg_command.h"

#include <cctype>

#include "platform/text/utf.h"
#include "tools/zreg/value_text.h"

namespace {

// The cast keeps bytes above 127 from reaching toupper as negative values.
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::optional<zreg_operation> parse_operation(const std::string& word) {
    const std::string name = upper(word);
    if (name == "ADD")
        return zreg_operation::add;
    if (name == "QUERY")
        return zreg_operation::query;
    if (name == "DELETE")
        return zreg_operation::remove;
    return std::nullopt;
}

platform::result<void, std::string> parse_key(const std::string& key, zreg_command& command) {
    // Without a backslash, the whole key is the root and path is left untouched, so "HKCU" alone
    // sets only the hive.
    const size_t slash = key.find('\\');
    const std::string root = upper(key.substr(0, slash));
    if (root == "HKCU" || root == "HKEY_CURRENT_USER")
        command.hive = platform::registry_hive::current_user;
    else if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE")
        command.hive = platform::registry_hive::local_machine;
    else
        return "invalid key name \"" + key + "\" (it must start with HKCU or HKLM)";
    if (slash != std::string::npos)
        command.path = platform::to_utf16(key.substr(slash + 1));
    return {};
}

// The switches each operation takes.
bool allowed(zreg_operation operation, const std::string& name) {
    // /v and /ve pass for every operation; using both together is caught by the repetition check.
    if (name == "/V" || name == "/VE")
        return true;
    if (name == "/F")
        return operation != zreg_operation::query;
    // /t and /d belong to add alone, and query takes /f neither.
    return operation == zreg_operation::add && (name == "/T" || name == "/D");
}

}  // namespace

platform::result<zreg_command, std::string> parse_command(const std::vector<std::string>& args) {
    if (args.empty())
        return std::string("no operation given");
    zreg_command command;
    const auto operation = parse_operation(args[0]);
    if (!operation)
        return "unknown operation \"" + args[0] + "\"";
    command.operation = *operation;
    if (args.size() < 2)
        return std::string("no key given");
    if (auto key = parse_key(args[1], command); !key.ok())
        return key.error();

    std::optional<std::string> type_text;
    std::optional<std::string> data;
    std::vector<std::string> seen;
    for (size_t i = 2; i < args.size(); ++i) {
        std::string name = upper(args[i]);
        // This lets "-v" and "/V" both become "/V".
        if (!name.empty() && name[0] == '-')
            name[0] = '/';
        if (!allowed(command.operation, name))
            return "invalid argument \"" + args[i] + "\"";
        for (const std::string& earlier : seen) {
            // /v and /ve count as one switch, so giving both is reported as a repeat.
            const bool both_names = (earlier == "/V" || earlier == "/VE") && (name == "/V" || name == "/VE");
            if (earlier == name || both_names)
                return "\"" + args[i] + "\" given twice (or with /v and /ve together)";
        }
        seen.push_back(name);
        // These two take no value; every other switch takes the next argument, even one that looks
        // like a switch.
        if (name == "/VE" || name == "/F") {
            if (name == "/VE")
                command.value_name = u"";
            else
                command.force = true;
            continue;
        }
        if (i + 1 >= args.size())
            return "\"" + args[i] + "\" needs a value";
        // i advances here so that the loop does not read the value as a switch.
        const std::string& argument = args[++i];
        if (name == "/V")
            command.value_name = platform::to_utf16(argument);
        else if (name == "/T")
            type_text = argument;
        else
            data = argument;
    }

    // An add with none of /v, /ve, /t or /d creates only the key and leaves value unset. With only
    // /d, the type defaults to REG_SZ and the name to the default value, so "add HKCU\a /d x"
    // writes "x" there.
    if (command.operation == zreg_operation::add && (command.value_name || type_text || data)) {
        uint32_t type = platform::reg_sz;
        if (type_text) {
            const auto parsed = parse_type_name(*type_text);
            if (!parsed)
                return "unknown value type \"" + *type_text + "\"";
            type = *parsed;
        }
        // A missing /d parses as "", which gives an empty text, DWORD 0 or no bytes.
        auto value = parse_value_data(type, data.value_or(""));
        if (!value.ok())
            return value.error();
        command.value = std::move(value.value());
        if (!command.value_name)
            command.value_name = u"";
    }
    return command;
}

const char* zreg_usage() {
    return "usage: zreg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
           "       zreg query KEY [/v NAME | /ve]\n"
           "       zreg delete KEY [/v NAME | /ve] [/f]\n"
           "\n"
           "  KEY   HKCU\\path or HKLM\\path (also HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE)\n"
           "  /v    the value called NAME\n"
           "  /ve   the default (unnamed) value\n"
           "  /t    REG_SZ (the default), REG_EXPAND_SZ, REG_DWORD (decimal or 0x hex),\n"
           "        REG_BINARY (hex digits), REG_MULTI_SZ (texts separated by \\0)\n"
           "  /d    the data\n"
           "  /f    overwrite or delete without asking\n"
           "\n"
           "Without /v or /ve, add creates the key, query lists the key's values and\n"
           "subkeys, and delete removes the key with everything below it.\n"
           "The hives live in $ZENTRIK_REGISTRY_DIR when it is set.\n";
}

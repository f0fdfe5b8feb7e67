/*
 * Carries out a parsed zreg command on the registry store. run_command picks add, query or remove
 * by the operation, and each one opens the key first; add creates it if needed. Any sys_error
 * becomes a one-line reason through reason(). add and remove ask through the confirm callback
 * before overwriting a value or deleting, unless force is set. A failure returns its reason before
 * anything is written to out.
 */
#include "tools/zreg/zreg_run.h"

#include <cerrno>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "tools/zreg/value_text.h"

namespace {

using platform::registry_key;
using run_result = platform::result<void, std::string>;

// Used for every ENOENT, so a missing key and a missing value read the same.
constexpr const char* not_found = "The system was unable to find the specified registry key or value.";
constexpr const char* success = "The operation completed successfully.\n";

// Only ENOENT is rewritten; any other error keeps the text of its sys_error.
std::string reason(const platform::sys_error& error) {
    return error.code == ENOENT ? not_found : error.text();
}

// The empty name stands for the key's default value.
std::string value_text(const std::u16string& name) {
    return name.empty() ? "(Default)" : platform::to_utf8(name);
}

// One listing row: name, type name and formatted data, each preceded by four spaces.
void print_value(std::FILE* out, const std::u16string& name, const platform::registry_value& value) {
    std::fprintf(out, "    %s    %s    %s\n", value_text(name).c_str(), platform::type_name(value.type).c_str(),
                 format_value_data(value).c_str());
}

// Nobody to ask, or a "no", ends the command without a change.
run_result ask(const zreg_confirm& confirm, const std::string& question, const std::string& refusal) {
    const std::optional<bool> answer = confirm(question);
    // confirm could not ask at all, so the refusal adds the hint to pass /f.
    if (!answer)
        return refusal + " (add /f; there is no terminal to ask)";
    if (!*answer)
        return std::string("the operation was cancelled");
    return {};
}

// With no value in the command only the key is made, and success is still printed.
run_result add(const zreg_command& command, std::FILE* out, const zreg_confirm& confirm) {
    auto key = registry_key::create(command.hive, command.path);
    if (!key.ok())
        return reason(key.error());
    if (command.value) {
        // Relies on value_name being set whenever value is, with the empty name for the default
        // value.
        const std::u16string& name = *command.value_name;
        // Any read failure counts as absent, so the write goes ahead without a question.
        if (!command.force && key.value().value(name).ok()) {
            const std::string shown = value_text(name);
            if (auto asked =
                    ask(confirm, "Value " + shown + " exists, overwrite(Yes/No)? ", "value " + shown + " exists");
                !asked.ok())
                return asked;
        }
        if (auto written = key.value().set_value(name, *command.value); !written.ok())
            return reason(written.error());
    }
    std::fputs(success, out);
    return {};
}

run_result query(const zreg_command& command, std::FILE* out) {
    // open does not create, so a missing key fails here with not_found.
    auto key = registry_key::open(command.hive, command.path);
    if (!key.ok())
        return reason(key.error());
    const std::string heading = platform::key_display_name(command.hive, key.value().path());
    if (command.value_name) {
        auto value = key.value().value(*command.value_name);
        // A default value that was never set lists as an empty REG_SZ instead of failing: /ve on
        // such a key prints "(value not set)", while /v on a missing name returns not_found.
        const bool default_unset = !value.ok() && value.error().code == ENOENT && command.value_name->empty();
        if (!value.ok() && !default_unset)
            return reason(value.error());
        std::fprintf(out, "\n%s\n", heading.c_str());
        if (default_unset)
            std::fputs("    (Default)    REG_SZ    (value not set)\n", out);
        else
            print_value(out, *command.value_name, value.value());
        std::fputs("\n", out);
        return {};
    }

    // Both lists are fetched before printing, so a failure in either leaves out untouched.
    auto values = key.value().values();
    if (!values.ok())
        return reason(values.error());
    auto subkeys = key.value().subkeys();
    if (!subkeys.ok())
        return reason(subkeys.error());
    std::fprintf(out, "\n%s\n", heading.c_str());
    for (const platform::named_value& named : values.value())
        print_value(out, named.name, named.value);
    // The blank separator is printed only when the key has values or subkeys; an empty key prints
    // only the blank line and the heading.
    if (!values.value().empty() || !subkeys.value().empty())
        std::fputs("\n", out);
    for (const std::u16string& subkey : subkeys.value())
        std::fprintf(out, "%s\\%s\n", heading.c_str(), platform::to_utf8(subkey).c_str());
    return {};
}

run_result remove(const zreg_command& command, std::FILE* out, const zreg_confirm& confirm) {
    auto key = registry_key::open(command.hive, command.path);
    if (!key.ok())
        return reason(key.error());
    if (command.value_name) {
        const std::u16string& name = *command.value_name;
        // The value must exist before anyone is asked; a missing one fails with not_found.
        if (auto value = key.value().value(name); !value.ok())
            return reason(value.error());
        if (!command.force) {
            const std::string shown = value_text(name);
            if (auto asked =
                    ask(confirm, "Delete the registry value " + shown + " (Yes/No)? ", "not deleting value " + shown);
                !asked.ok())
                return asked;
        }
        if (auto deleted = key.value().delete_value(name); !deleted.ok())
            return reason(deleted.error());
        std::fputs(success, out);
        return {};
    }
    // An empty path is the hive itself, and it is refused before any question is asked.
    if (key.value().path().empty())
        return std::string("the root of a hive cannot be deleted");
    if (!command.force) {
        const std::string shown = platform::key_display_name(command.hive, key.value().path());
        if (auto asked = ask(confirm, "Permanently delete the registry key " + shown + " (Yes/No)? ",
                             "not deleting key " + shown);
            !asked.ok())
            return asked;
    }
    // The tree is removed by hive and path; the opened key has served only to check that it exists
    // and to name it.
    if (auto deleted = platform::delete_key_tree(command.hive, command.path); !deleted.ok())
        return reason(deleted.error());
    std::fputs(success, out);
    return {};
}

}  // namespace

run_result run_command(const zreg_command& command, std::FILE* out, const zreg_confirm& confirm) {
    switch (command.operation) {
        case zreg_operation::add:
            return add(command, out, confirm);
        case zreg_operation::query:
            return query(command, out);
        case zreg_operation::remove:
            return remove(command, out, confirm);
    }
    // Reached only when operation holds a value outside the enum.
    return std::string("unknown operation");
}

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/result/result.h"

enum class zdms_verb {
    init,
    add,
    list,
    show,
    export_file,
    check,
    url,
    trust
};

// One zdms call, its arguments counted and its options read.
struct zdms_command {
    zdms_verb verb = zdms_verb::list;
    std::string store;
    std::string library;              // add; list (optional)
    std::vector<std::string> files;   // add: the files to store
    std::vector<std::string> ids;     // show, export: one; url: one or more
    std::string target;               // export: the file to write
    std::optional<std::string> name;  // add --name
    std::string folder;               // add --folder
    std::string customer;             // add --customer
    bool cwa = false;                 // url --cwa
    bool force = false;               // export --force: an existing FILE is replaced
};

// Reads the arguments after the program name:
//   init STORE
//   add STORE LIBRARY FILE... [--name N] [--folder F] [--customer C]
//   list STORE [LIBRARY]
//   show STORE ID
//   export STORE ID FILE [--force]
//   check STORE
//   url [--cwa] STORE ID...
//   trust [URL]
// Options may stand anywhere after the command word; "--" ends them.
// Fails with a one-line reason when the words do not fit.
platform::result<zdms_command, std::string> parse_zdms_command(const std::vector<std::string>& args);

// The help text, for bad usage and for --help.
const char* zdms_usage();

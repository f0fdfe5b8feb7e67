#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the adapter application is started for one scanned file.
struct launch_command {
    // The command-line text: the adapter path, a blank and the file path,
    // each in double quotes when it contains a blank. Its length decides
    // whether the file can be handed over at all.
    std::u16string text;
    // What the application is started with: the adapter path as the program
    // and the file path as its one argument, each as it was (no quotes).
    std::vector<std::string> argv;
};

// The command for handing `file` to `adapter`; nothing when the file path
// does not fit its buffer (quoted if needed), the command line does not
// fit its own, or either path holds what was not well-formed text (bytes
// that were not UTF-8, a lone surrogate): it would name something else.
std::optional<launch_command> build_launch_command(std::u16string_view adapter, std::u16string_view file);

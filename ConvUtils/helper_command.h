#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A program start as the original platform wrote it down, and as it is made
// here: the command-line text decides the limits and the log lines, the
// argument vector is what the program gets (no shell ever parses the text).
struct helper_command {
    std::u16string text;
    std::vector<std::string> argv;  // argv[0] is the program's path
};

// The command-line buffer of the print program and of the usage collector,
// and the modal convert assistant's, in characters with the terminator.
inline constexpr std::size_t command_line_buffer = 1040;
inline constexpr std::size_t converter_command_buffer = 780;

// The print program's arguments text: "/p" (or "/m" with `switch_flag`), the
// source and the target each in double quotes, and "/noviewpdf" (or
// "/viewpdf" with `view_flag`), separated by blanks.
std::u16string print_arguments_text(std::u16string_view source, std::u16string_view target, bool switch_flag,
                                    bool view_flag);

// `"<install folder>drennet" <arguments text>`, started as the program
// "<install folder>drennet" with the four pieces as arguments (the bare
// name "drennet" without an install folder). Nothing when the text would
// not fit its buffer: a cut command line would name other files.
std::optional<helper_command> print_helper_command(std::u16string_view install_folder, std::u16string_view source,
                                                   std::u16string_view target, bool switch_flag, bool view_flag);

// `"<converter>" <command line>`, started as `converter` with the pieces of
// `command_line` (command_line_pieces) as arguments. Nothing when the text
// would not fit its buffer.
std::optional<helper_command> converter_command(std::u16string_view converter, std::u16string_view command_line);

// The arguments a command line stands for. With double quotes in it, blanks
// and tabs outside quotes separate the pieces and each quoted part (quotes
// removed) belongs to its piece; without any, the whole line is one piece,
// so an unquoted path with blanks stays whole. An empty line is no piece.
std::vector<std::u16string> command_line_pieces(std::u16string_view command_line);

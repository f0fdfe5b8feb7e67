/*
 * Builds each program start in two forms at once: the quoted command-line text, checked against a
 * fixed buffer length, and the argument vector that the program is actually started with.
 * print_helper_command and converter_command both quote the program path and reject any text that
 * would not fit. command_line_pieces splits a converter command line into arguments by its double
 * quotes.
 */
#include "ConvUtils/helper_command.h"

#include "platform/text/utf.h"

namespace {

std::u16string quoted(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + 2);
    out += u'"';
    out += text;
    out += u'"';
    return out;
}

// Counts the terminator: with a buffer of 780, a text of 779 characters fits and one of 780 does
// not.
bool fits(const std::u16string& text, std::size_t buffer) {
    return text.size() + 1 <= buffer;
}

}  // namespace

std::u16string print_arguments_text(std::u16string_view source, std::u16string_view target, bool switch_flag,
                                    bool view_flag) {
    std::u16string text = switch_flag ? u"/m" : u"/p";
    text += u' ';
    text += quoted(source);
    text += u' ';
    text += quoted(target);
    text += u' ';
    text += view_flag ? u"/viewpdf" : u"/noviewpdf";
    return text;
}

std::optional<helper_command> print_helper_command(std::u16string_view install_folder, std::u16string_view source,
                                                   std::u16string_view target, bool switch_flag, bool view_flag) {
    std::u16string program(install_folder);
    program += u"drennet";
    helper_command command;
    // The limit applies to the full text including the quoted program, while argv carries the
    // program, source and target unquoted.
    command.text = quoted(program) + u' ' + print_arguments_text(source, target, switch_flag, view_flag);
    if (!fits(command.text, command_line_buffer))
        return std::nullopt;
    command.argv = {platform::to_utf8(program), switch_flag ? "/m" : "/p", platform::to_utf8(source),
                    platform::to_utf8(target), view_flag ? "/viewpdf" : "/noviewpdf"};
    return command;
}

std::optional<helper_command> converter_command(std::u16string_view converter, std::u16string_view command_line) {
    helper_command command;
    command.text = quoted(converter) + u' ' + std::u16string(command_line);
    if (!fits(command.text, converter_command_buffer))
        return std::nullopt;
    command.argv.push_back(platform::to_utf8(converter));
    for (const std::u16string& piece : command_line_pieces(command_line))
        command.argv.push_back(platform::to_utf8(piece));
    return command;
}

std::vector<std::u16string> command_line_pieces(std::u16string_view command_line) {
    if (command_line.find(u'"') == std::u16string_view::npos) {
        if (command_line.empty())
            return {};
        return {std::u16string(command_line)};
    }
    std::vector<std::u16string> pieces;
    std::u16string piece;
    bool in_piece = false;  // a piece may be empty: ""
    bool quoted_part = false;
    for (const char16_t c : command_line) {
        if (c == u'"') {
            // Quotes only toggle the state and are dropped, yet still mark a piece: `a ""` gives
            // "a" first, then the two quotes set in_piece, so an empty second piece is pushed at
            // the end.
            quoted_part = !quoted_part;
            in_piece = true;
        } else if (!quoted_part && (c == u' ' || c == u'\t')) {
            if (in_piece)
                pieces.push_back(std::move(piece));
            piece.clear();
            in_piece = false;
        } else {
            piece += c;
            in_piece = true;
        }
    }
    if (in_piece)
        pieces.push_back(std::move(piece));
    return pieces;
}

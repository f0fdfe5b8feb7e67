/*
 * Turns the writer's command-line arguments into write_options and each input line into an
 * input_row. An option that takes a value consumes the argument after it. Any other argument is
 * positional, and exactly one must remain: the log path. A numbered input line starts with a
 * decimal number that runs up to its first blank.
 */
#include "tracyard/write/write_options.h"

#include <charconv>

#include "platform/text/utf.h"

namespace tracyard {
namespace {

template <typename T>
bool parse_number(std::string_view text, T& value, int base) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Succeeds only when the whole text is one in-range number: "12x" stops early and fails, and
    // so does an empty field.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

platform::result<write_options, std::string> parse_write_options(const std::vector<std::string>& args) {
    write_options options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--numbered") {
            options.numbered = true;
            continue;
        }
        if (arg != "--join" && arg != "--instance" && arg != "--logger" && arg != "--input") {
            positional.push_back(arg);
            continue;
        }
        // A value option given last, as in {"--join"}, has nothing to take.
        if (i + 1 == args.size())
            return arg + " needs a value";
        const std::string& value = args[++i];
        if (arg == "--join") {
            options.join_ring = value;
        } else if (arg == "--logger") {
            options.logger = value;
        } else if (arg == "--input") {
            options.input = value;
        } else {
            std::uint32_t instance = 0;
            // No prefix is accepted: "1f" gives 31, but "0x1f" fails because parsing stops at the
            // x.
            if (!parse_number(value, instance, 16))
                return "--instance takes a hexadecimal number, not " + value;
            options.instance = instance;
        }
    }
    // Both zero and several positionals return the usage text as the error.
    if (positional.size() != 1)
        return std::string(write_usage);
    options.log_path = positional.front();
    return options;
}

platform::result<input_row, std::string> parse_input_line(const std::string& line, bool numbered) {
    input_row row;
    std::string_view text(line);
    if (numbered) {
        const std::size_t blank = text.find(' ');
        std::int32_t sequence = 0;
        if (!parse_number(text.substr(0, blank), sequence, 10))
            return "not a numbered line: " + line;
        row.sequence = sequence;
        // A line with no blank is all number and gets empty text: "7 a b" gives 7 and "a b", while
        // "7" gives 7 and "".
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    }
    row.text = platform::to_utf16(text);
    row.text += u'\n';
    return row;
}

}  // namespace tracyard

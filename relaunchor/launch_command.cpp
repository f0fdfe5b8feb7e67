#include "relaunchor/launch_command.h"

#include "platform/text/utf.h"
#include "relaunchor/buffer_limits.h"
#include "relaunchor/quote_if_blank.h"

std::optional<launch_command> build_launch_command(std::u16string_view adapter, std::u16string_view file) {
    if (file.size() >= path_buffer_size)
        return std::nullopt;
    // Turned into UTF-8, a lone surrogate would become U+FFFD: the program
    // would be started on another file, or another program started.
    if (!platform::is_well_formed(file) || !platform::is_well_formed(adapter))
        return std::nullopt;
    std::u16string quoted_file(file);
    if (!quote_if_blank(quoted_file, path_buffer_size))
        return std::nullopt;
    std::u16string text(adapter);
    if (!quote_if_blank(text, command_buffer_size))
        return std::nullopt;
    text += u' ';
    text += quoted_file;
    if (text.size() >= command_buffer_size)
        return std::nullopt;
    return launch_command{std::move(text), {platform::to_utf8(adapter), platform::to_utf8(file)}};
}

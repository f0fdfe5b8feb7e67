/*
 * Checks a converter command line before it runs and copies it into the caller's buffer. Only the
 * first quoted part is checked: it must name an existing file or folder, or start with one of the
 * URL prefixes. A line without a quoted part, or with an empty one, skips that check. The copy
 * needs room for the text and its terminating null.
 */
#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "ConvUtils/CConvUtils.h"
#include "platform/text/utf.h"

namespace {

// The text between the first and the second double quote; empty without
// both.
std::u16string_view first_quoted_part(std::u16string_view line) {
    const size_t open = line.find(u'"');
    if (open == std::u16string_view::npos)
        return {};
    const size_t close = line.find(u'"', open + 1);
    if (close == std::u16string_view::npos)
        return {};
    return line.substr(open + 1, close - open - 1);
}

bool is_url(std::u16string_view path) {
    for (std::u16string_view prefix : {u"http://", u"https://", u"ftp:", u"file://"}) {
        if (path.starts_with(prefix))
            return true;
    }
    return false;
}

bool file_or_folder_exists(std::u16string_view path) {
    struct stat st {};
    return ::stat(platform::to_utf8(path).c_str(), &st) == 0;
}

}  // namespace

bool CConvUtils::CheckCommandLine(const char16_t* command_line, char16_t* out, uint32_t out_size) {
    if (!command_line || !out)
        return false;
    const std::u16string_view line(command_line);
    const std::u16string_view path = first_quoted_part(line);
    if (!path.empty() && !file_or_folder_exists(path) && !is_url(path))
        return false;
    // For example, a 10-character line needs an out_size of at least 11.
    if (line.size() + 1 > out_size)
        return false;
    std::copy(line.begin(), line.end(), out);
    out[line.size()] = u'\0';
    return true;
}

/*
 * Decodes the file's bytes to UTF-16, splits them into lines and builds an ordered list of
 * sections with their key/value entries. Lookups scan that list with case-insensitive comparison.
 * Repeated sections and keys are all stored, but find stops at the first section whose name
 * matches, so later ones of the same name are never consulted.
 */
#include "platform/ini/ini_file.h"

#include "platform/text/case_fold.h"
#include "platform/text/utf.h"

namespace platform {
namespace {

std::u16string decode(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE"))
        return from_utf16le(bytes.substr(2));
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    return to_utf16_keeping_errors(bytes);
}

std::u16string_view trim(std::u16string_view text) {
    constexpr std::u16string_view blanks = u" \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::u16string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    // For u"  a=1 \r", first is 2 and last is 4, giving u"a=1"; a line of only blanks gives an
    // empty view.
    return text.substr(first, last - first + 1);
}

std::u16string_view unquote(std::u16string_view value) {
    // Only a matching pair is removed: "\"x\"" gives x, "\"x'" stays as it is, and a lone quote
    // stays because at least two characters are required.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

ini_file ini_file::parse(std::string_view bytes) {
    const std::u16string text = decode(bytes);
    ini_file ini;
    section* current = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        // CR and LF each end a line, so a CRLF pair produces an empty line between them, which is
        // skipped.
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string_view line = trim(std::u16string_view(text).substr(start, end - start));
        // Steps past the CR or LF; on the last line end equals size, and start then passes it,
        // which ends the loop.
        start = end + 1;

        if (line.empty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            // "[Files]" gives "Files". Without ']', find returns npos, and the length npos - 1
            // takes the rest of the line, so "[Files" also names Files.
            const std::u16string_view name = line.substr(1, line.find(u']') - 1);
            // Every header adds a section, even a repeated name. current is reset to the new
            // element each time, so it never points into storage that emplace_back has moved.
            current = &ini.sections_.emplace_back(section{std::u16string(trim(name)), {}});
            continue;
        }
        const auto equals = line.find(u'=');
        // Key lines above the first header, and lines without '=', are dropped.
        if (current == nullptr || equals == std::u16string_view::npos)
            continue;
        // Only the first '=' splits, so "a=b=c" stores key a with value b=c. The value is trimmed
        // before unquoting, so spaces inside the quotes survive.
        current->entries.push_back(
            {std::u16string(trim(line.substr(0, equals))), std::u16string(unquote(trim(line.substr(equals + 1))))});
    }
    return ini;
}

const std::u16string* ini_file::find(std::u16string_view section_name, std::u16string_view key) const {
    for (const section& s : sections_) {
        if (!equal_ignoring_case(s.name, section_name))
            continue;
        for (const entry& e : s.entries) {
            if (equal_ignoring_case(e.key, key))
                return &e.value;
        }
        // The first section with a matching name decides: when it lacks the key, nullptr is
        // returned even if a later section of that name has it.
        return nullptr;
    }
    return nullptr;
}

std::u16string ini_file::string(std::u16string_view section_name, std::u16string_view key,
                                std::u16string_view fallback) const {
    const std::u16string* value = find(section_name, key);
    return std::u16string(value ? std::u16string_view(*value) : fallback);
}

unsigned int ini_file::unsigned_number(std::u16string_view section_name, std::u16string_view key,
                                       unsigned int fallback) const {
    const std::u16string* value = find(section_name, key);
    if (value == nullptr || value->empty())
        return fallback;
    std::u16string_view digits = *value;
    // A leading '-' gives 0 whatever follows; a leading '+' is skipped.
    if (digits.front() == u'-')
        return 0;
    if (digits.front() == u'+')
        digits.remove_prefix(1);
    unsigned int number = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9')
            break;
        // Unsigned arithmetic wraps, so with a 32-bit unsigned int "4294967296" gives 0 and
        // "4294967297" gives 1.
        number = number * 10 + static_cast<unsigned int>(c - u'0');
    }
    return number;
}

}  // namespace platform

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.h"

namespace platform {

// An INI file read once and looked up with the rules of the original
// platform's private-profile functions:
// - the file is UTF-16LE when it begins with the byte-order mark FF FE,
//   else UTF-8 (a UTF-8 byte-order mark is skipped); bytes that are not
//   UTF-8 are kept as lone surrogates (to_utf16_keeping_errors), so a
//   value that holds them is not well-formed (is_well_formed) and a caller
//   can refuse it rather than use it as another name;
// - "[name]" starts a section; "key=value" lines belong to the section above
//   them; lines starting with ';' and lines without '=' are ignored;
// - section and key names compare without regard to case; the first section
//   of a name and its first key of a name are the ones that count;
// - names and values are trimmed of white space, and a value enclosed in a
//   pair of double or single quotes loses them.
//
//   auto ini = platform::ini_file::read("/tmp/scan.ini", 1 << 20);
//   unsigned count = ini.ok() ? ini.value().unsigned_number(u"Files", u"FileCount", 0) : 0;
class ini_file {
public:
    // Reads the whole file. A file that cannot be opened or read is an
    // error, and so is anything but a regular file (EISDIR for a folder,
    // EINVAL for a FIFO, a device and the like, never waited on) and a file
    // of more than `max_size` bytes (EFBIG, read no further).
    static result<ini_file> read(const std::string& path, std::size_t max_size);

    // Decodes and parses the bytes of a file; never fails.
    static ini_file parse(std::string_view bytes);

    // The value of `key` in `section`, or `fallback` when there is no such key.
    std::u16string string(std::u16string_view section, std::u16string_view key, std::u16string_view fallback) const;

    // The value read as an unsigned 32-bit number, as the platform's integer
    // read does: the leading decimal digits count and the rest is ignored
    // ("12abc" is 12, "abc" is 0), a negative number gives 0, larger numbers
    // wrap around. `fallback` when the key is missing or its value empty.
    unsigned int unsigned_number(std::u16string_view section, std::u16string_view key, unsigned int fallback) const;

private:
    struct entry {
        std::u16string key;
        std::u16string value;
    };
    struct section {
        std::u16string name;
        std::vector<entry> entries;
    };

    const std::u16string* find(std::u16string_view section, std::u16string_view key) const;

    std::vector<section> sections_;
};

}  // namespace platform

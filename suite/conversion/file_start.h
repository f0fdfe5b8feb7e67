#pragma once

#include <fstream>
#include <string>
#include <string_view>

// Up to `size` bytes from the start of the file at `path`: fewer when it is
// shorter, none when it cannot be read.
inline std::string file_start(const std::string& path, std::size_t size) {
    std::string head(size, '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(head.data(), static_cast<std::streamsize>(size));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// True when the file at `path` can be read and begins with `start`.
inline bool file_begins_with(const std::string& path, std::string_view start) {
    return file_start(path, start.size()) == start;
}

/*
 * Builds and reads the copy-data packet and its 4-byte answer, byte by byte in little-endian
 * order.
 */
#include "tracyard/ring/copy_data.h"

#include <algorithm>

#include "platform/text/utf.h"

namespace tracyard {
namespace {

constexpr std::size_t tag_size = 4;

}  // namespace

std::string encode_copy_data(std::u16string_view path) {
    // The tag, then the path with its terminating NUL.
    return std::string(tag_size, '\0') + platform::to_utf16le(path) + std::string(2, '\0');
}

std::optional<std::u16string> decode_copy_data(std::string_view packet) {
    if (packet.size() < tag_size)
        return std::nullopt;
    std::u16string path = platform::from_utf16le(packet.substr(tag_size));
    // Cuts at the first NUL; when there is none, find gives npos and min keeps the whole path.
    path.resize(std::min(path.find(u'\0'), path.size()));
    if (path.size() > max_path_chars)
        return std::nullopt;
    return path;
}

std::string encode_answer(std::int32_t answer) {
    // Lowest byte first: an answer of 1 becomes the bytes 01 00 00 00.
    const auto value = static_cast<std::uint32_t>(answer);
    std::string packet;
    for (int shift = 0; shift < 32; shift += 8)
        packet.push_back(static_cast<char>((value >> shift) & 0xFF));
    return packet;
}

std::optional<std::int32_t> decode_answer(std::string_view packet) {
    if (packet.size() != 4)
        return std::nullopt;
    std::uint32_t value = 0;
    // Reads byte 3 down to byte 0, so byte 0 ends up lowest, matching encode_answer().
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(packet[i]);
    return static_cast<std::int32_t>(value);
}

}  // namespace tracyard

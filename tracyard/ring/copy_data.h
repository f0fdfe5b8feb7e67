#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The copy-data message that hands the logger its log path, and its answer:
// one packet of a 4-byte little-endian tag (ignored) and the path as
// NUL-terminated UTF-16LE; the answer is one 4-byte little-endian integer,
// 1 when the path was taken and 0 when not.
namespace tracyard {

inline constexpr std::size_t max_path_chars = 259;
// Room for the tag, 259 characters and one more unit that shows whether
// the path went on; the rest of a longer packet does not matter.
inline constexpr std::size_t max_copy_data_packet = 4 + 2 * (max_path_chars + 1);

std::string encode_copy_data(std::u16string_view path);

// The path up to its NUL or the end of the data. Nothing when the packet is
// too short to hold the tag, or when the path does not fit 259 characters:
// it is refused rather than cut to the name of some other file.
std::optional<std::u16string> decode_copy_data(std::string_view packet);

std::string encode_answer(std::int32_t answer);
std::optional<std::int32_t> decode_answer(std::string_view packet);

}  // namespace tracyard

/*
 * Builds and parses the NUL-separated packets for convert requests and their outcomes, refusing
 * any packet that does not have exactly the expected shape.
 */
#include "suite/conversion/converter_protocol.h"

#include <charconv>

namespace {

constexpr std::string_view convert_word = "convert";

}  // namespace

std::string encode_convert_request(const convert_request& request) {
    std::string packet(convert_word);
    packet += '\0';
    packet += request.source;
    packet += '\0';
    packet += request.output;
    return packet;
}

std::optional<convert_request> decode_convert_request(std::string_view packet) {
    // The size check keeps packet[7] in range for a bare "convert", and the NUL test refuses
    // longer words such as "converter".
    if (!packet.starts_with(convert_word) || packet.size() <= convert_word.size() ||
        packet[convert_word.size()] != '\0')
        return std::nullopt;
    packet.remove_prefix(convert_word.size() + 1);
    const size_t split = packet.find('\0');
    // Exactly one NUL must remain, so "convert\0/a\0/b" passes but a packet with a third field
    // fails.
    if (split == std::string_view::npos || packet.find('\0', split + 1) != std::string_view::npos)
        return std::nullopt;
    convert_request request{std::string(packet.substr(0, split)), std::string(packet.substr(split + 1))};
    // Empty or relative paths are refused.
    if (!request.source.starts_with('/') || !request.output.starts_with('/'))
        return std::nullopt;
    return request;
}

std::string encode_outcome(const drennet_outcome& outcome) {
    return std::to_string(static_cast<int>(outcome.status)) + '\0' + outcome.message;
}

std::optional<drennet_outcome> decode_outcome(std::string_view packet) {
    const size_t split = packet.find('\0');
    if (split == std::string_view::npos)
        return std::nullopt;
    int status = -1;
    // from_chars must consume every byte before the NUL, so "3x" or "+3" fails, and the range
    // check keeps status within drennet_status.
    const auto [end, error] = std::from_chars(packet.data(), packet.data() + split, status);
    if (error != std::errc() || end != packet.data() + split || status < drennet_done || status > drennet_no_office)
        return std::nullopt;
    return drennet_outcome{static_cast<drennet_status>(status), std::string(packet.substr(split + 1))};
}

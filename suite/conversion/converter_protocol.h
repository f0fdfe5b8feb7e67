#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "suite/conversion/conversion_outcome.h"

// What drennet and drennet-server say to each other, one SOCK_SEQPACKET
// packet each way. Fields are separated by NUL bytes, which no path holds.
//   convert request:  "convert" NUL SOURCE NUL OUTPUT
//   status request:   "status"
//   convert answer:   STATUS NUL MESSAGE   (STATUS: a drennet_status in decimal)
//   status answer:    the text `drennet /status` prints
// SOURCE is the document's absolute path; OUTPUT a path in drennet's
// private folder where the server puts a copy of the PDF and nothing is yet.

inline constexpr std::size_t converter_packet_limit = 16384;

struct convert_request {
    std::string source;
    std::string output;
};

std::string encode_convert_request(const convert_request& request);
std::optional<convert_request> decode_convert_request(std::string_view packet);
inline constexpr std::string_view status_request = "status";

std::string encode_outcome(const drennet_outcome& outcome);
std::optional<drennet_outcome> decode_outcome(std::string_view packet);

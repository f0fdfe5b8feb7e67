#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text that came from a client (an RPC argument, a request line), made fit
// for one line of a log or a notice:
// - control characters are written as escapes ("\n", "\r", "\t", "\x1b"),
//   so no client text can start a line of its own or steer a terminal;
//   everything else, '\\' and '"' too, stays as it came;
// - beyond `limit` bytes the text is cut at a character boundary and
//   marked with how much was left out:
//     client_text("abcdef", 4)   -> "abcd[... 2 more bytes]"
//     client_text("a\nb", 100)   -> "a\\nb"
std::string client_text(std::string_view text, std::size_t limit);

// Several client texts that go into one record, sharing `limit` bytes:
// when all fit they stay whole; otherwise the shorter ones stay whole and
// the longer ones split what is left evenly. Work per call is bounded by
// `limit`, however long the texts are.
std::vector<std::string> client_texts(const std::vector<std::string_view>& texts, std::size_t limit);

#pragma once

#include <functional>
#include <string>

#include "platform/result/result.h"
#include "suite/drennet/drennet.h"

// A checked PDF of one file that is not a message, made inside the fresh
// private folder `work`: the path of the PDF, or why there is none.
using document_converter =
    std::function<platform::result<std::string, drennet_outcome>(const std::string& source, const std::string& work)>;

// True for the saved messages drennet takes, by extension: .eml and .msg.
bool is_message(const std::string& path);

// Whether messages can be read here: the libraries drennet-message reads
// them with ("GMime 3.2.13, libgsf 1.14.50, libytnef"), or why it cannot
// start.
struct reader_unavailable {
    std::string why;
};
platform::result<std::string, reader_unavailable> message_reader_versions();

// The deepest a message may lie inside others (the outermost is 0).
inline constexpr int deepest_message = 3;

// One PDF of the message at `source` (an absolute path), made inside the
// fresh private folder `work`. drennet-message unpacks it in the sandbox
// under the conversion's limits; `convert` then makes the page of its
// header block and body and a PDF of each attachment (a message inside by
// this function again, one level deeper), and the PDFs are joined in the
// message's order under the outline entries "Message" and each
// attachment's name. An attachment that cannot become a PDF is named so in
// the header block and embedded whole as a file of the PDF.
platform::result<std::string, drennet_outcome> convert_message(const std::string& source, const std::string& work,
                                                               int depth, const document_converter& convert);

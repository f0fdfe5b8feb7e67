#pragma once

#include <string>

#include "platform/result/result.h"
#include "suite/drennet/message/unpacked_message.h"

// Reads an RFC 5322 message with MIME parts (a saved ".eml" file, a leading
// mbox "From " line allowed) with GMime: headers decoded as the sender wrote
// them (RFC 2047 words, RFC 2231 names, the parts' charsets), the HTML
// alternative of the body when there is one, every other part as an
// attachment (a message inside as ".eml" bytes; the images the body shows
// by cid: among them).
// A file without a header of a message, a multipart that never ends or
// a message cut short is not read: it must not pass for a smaller one.
platform::result<unpacked_message, unreadable_message> read_mime_message(const std::string& content);

// The most leaf parts a message may have.
inline constexpr int max_message_parts = 1000;

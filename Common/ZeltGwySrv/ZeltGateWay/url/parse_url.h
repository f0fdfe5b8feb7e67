#pragma once

#include <memory>
#include <string>

#include "Common/ZeltGwySrv/ZeltGateWay/url/work_request.h"

// The scheme test of the start-up: true when `argument` is a protocol URL,
// that is, when the text before its first '/' is "zeltgateway:" in any
// letter case.
bool is_protocol_url(const std::u16string& argument);

// Builds the request that a protocol URL names, or returns nullptr when it
// names none. The grammar, after the first "//":
//   command&connector&server ? customer&library&document ? document ? ...
// "?"-parts and "&"-fields are split with split_tokens (empty pieces vanish)
// and taken verbatim. Parts before the first one with exactly three fields
// are ignored; its command word must be "CP" or "CWA" (case-sensitive), its
// server is repaired by fix_scheme. A document part of three fields names
// customer, library and document; one field names a further document of the
// same customer and library. A document part with any other number of
// fields names no document and is skipped.
std::shared_ptr<work_request> parse_url(const std::u16string& url);

#pragma once

#include <string>
#include <vector>

#include "platform/result/result.h"

// One document of a protocol URL: its customer, library and the part of
// its id after "!" ("1000.2", or "1000" for the latest version).
struct url_document {
    std::string customer;
    std::string library;
    std::string document;
};

// The "zeltgateway:" URL that asks the gateway to create a PDF from
// `documents` ("CP"), or to hand them to the convert assistant ("CWA"),
// through `connector` at `server`:
//   zeltgateway://CP&LocalDMS&/srv/dms?7&DB&1000.1?1001.1
// A document of the same customer and library as the one before it takes
// the one-field form. Fails when a field would not come through the URL
// grammar unchanged: empty (empty fields are dropped), or holding "?" or "&".
struct url_refusal {
    std::string reason;
};
platform::result<std::string, url_refusal> protocol_url(bool cwa, const std::string& connector,
                                                        const std::string& server,
                                                        const std::vector<url_document>& documents);

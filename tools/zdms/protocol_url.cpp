/*
 * Builds the gateway URL from the connector, the server and one "?"-separated group per document.
 * check_field vets each field first, and the first field it refuses ends the build with that
 * reason. A document whose customer and library match the one just before it adds only its
 * document part.
 */
#include "tools/zdms/protocol_url.h"

namespace {

platform::result<void, url_refusal> check_field(const char* what, const std::string& value) {
    if (value.empty())
        return url_refusal{std::string(what) + " is empty: it cannot travel in a protocol URL"};
    if (value.find_first_of("?&") != std::string::npos)
        return url_refusal{std::string(what) + " \"" + value +
                           "\" holds \"?\" or \"&\": it cannot travel in a protocol URL"};
    return {};
}

}  // namespace

platform::result<std::string, url_refusal> protocol_url(bool cwa, const std::string& connector,
                                                        const std::string& server,
                                                        const std::vector<url_document>& documents) {
    // Pointers let the checks read the two strings in place, and each is paired with the name its
    // refusal reports.
    for (const auto& [what, value] : {std::pair{"the connector", &connector}, std::pair{"the server", &server}}) {
        if (auto checked = check_field(what, *value); !checked.ok())
            return checked.error();
    }
    std::string url = std::string("zeltgateway://") + (cwa ? "CWA" : "CP") + "&" + connector + "&" + server;
    const url_document* previous = nullptr;
    for (const url_document& document : documents) {
        for (const auto& [what, value] :
             {std::pair{"the customer", &document.customer}, std::pair{"the library", &document.library},
              std::pair{"the document", &document.document}}) {
            if (auto checked = check_field(what, *value); !checked.ok())
                return checked.error();
        }
        url += "?";
        // previous is null for the first document, so that one always gets the full
        // customer&library&document form; for example, 7/DB/1000.1 then 7/DB/1001.1 gives
        // "?7&DB&1000.1?1001.1".
        if (!previous || previous->customer != document.customer || previous->library != document.library)
            url += document.customer + "&" + document.library + "&";
        url += document.document;
        previous = &document;
    }
    return url;
}

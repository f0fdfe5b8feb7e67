/*
 * Turns a protocol URL into a work_request. The text after the first "//" is cut into "?"-parts
 * and each part into "&"-fields, and a url_parse_state carries what was read from one part to the
 * next. Until a request part sets the command word, every part is tried as one; each later part is
 * read as a document part.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/url/parse_url.h"

#include "Common/ZeltGwySrv/ZeltGateWay/base/fix_scheme.h"
#include "Common/ZeltGwySrv/ZeltGateWay/base/gateway_command.h"
#include "Common/ZeltGwySrv/ZeltGateWay/url/split_tokens.h"
#include "platform/text/ascii_lower.h"

namespace {

// What the parser has read so far of one URL.
struct url_parse_state {
    std::u16string command_word;  // empty until a request part was accepted
    std::u16string connector_name;
    std::u16string server;
    std::u16string customer;  // the reference being built; kept between parts
    std::u16string library;
    std::u16string id;
    std::shared_ptr<work_request> request;  // set by a known command word
};

void read_request_part(url_parse_state& state, const std::vector<std::u16string>& fields) {
    // Any other field count leaves command_word empty, so the next part is tried as the request
    // part.
    if (fields.size() != 3)
        return;
    // The word is kept even when unknown, so later parts go to read_document_part; they add
    // nothing there, and parse_url returns null.
    state.command_word = fields[0];
    state.connector_name = fields[1];
    state.server = fix_scheme(fields[2]);
    gateway_command command;
    if (state.command_word == u"CWA")
        command = gateway_command::convert_with_assistant;
    else if (state.command_word == u"CP")
        command = gateway_command::create_pdf;
    else
        return;
    state.request = std::make_shared<work_request>(command, state.connector_name, state.server);
}

void read_document_part(url_parse_state& state, const std::vector<std::u16string>& fields) {
    if (fields.size() == 3) {
        state.customer = fields[0];
        state.library = fields[1];
        // "C&LIB&42" gives id "LIB!42"; a following part "7" gives "LIB!7" with the same customer.
        state.id = fields[1] + u"!" + fields[2];
    } else if (fields.size() == 1) {
        // Before any three-field document part, customer and library are empty, so "7" gives id
        // "!7".
        state.id = state.library + u"!" + fields[0];
    } else {
        return;  // names no document: repeating the last one would fetch one nobody asked for
    }
    if (state.request)
        state.request->add_document({state.customer, state.library, state.id});
}

}  // namespace

bool is_protocol_url(const std::u16string& argument) {
    const auto pieces = split_tokens(argument, u"//");
    // split_tokens splits at each '/', so the first piece is the text before the first '/'; with
    // no pieces the whole argument is tested.
    const std::u16string& scheme = pieces.empty() ? argument : pieces.front();
    return platform::ascii_lower<char16_t>(scheme) == u"zeltgateway:";
}

std::shared_ptr<work_request> parse_url(const std::u16string& url) {
    const size_t slashes = url.find(u"//");
    // A "//" at the very end leaves nothing to parse.
    if (slashes == std::u16string::npos || slashes + 2 >= url.size())
        return nullptr;
    const auto parts = split_tokens(std::u16string_view(url).substr(slashes + 2), u"?");
    // A single part can hold no document part, so it is rejected.
    if (parts.size() < 2)
        return nullptr;
    url_parse_state state;
    for (const std::u16string& part : parts) {
        const auto fields = split_tokens(part, u"&");
        if (state.command_word.empty())
            read_request_part(state, fields);
        else
            read_document_part(state, fields);
    }
    // Null when no part had a known command word.
    return state.request;
}

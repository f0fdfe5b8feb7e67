/*
 * Checks parse_url and is_protocol_url against tables of inputs and expected answers. In the first
 * table, each case gives a URL and either the request parse_url must build or nullopt, meaning it
 * must return null. The loop compares the command, connector name, server and flattened document
 * list. The cases fix the grammar: a scheme, two slashes, then parts separated by '?' whose fields
 * are separated by '&'. Empty fields and parts vanish, and each document id is the library, '!'
 * and the id field.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/url/parse_url.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Mirrors the accessors of work_request, so one initializer states the whole result of a case.
struct expected_request {
    gateway_command command;
    std::u16string connector_name;
    std::u16string server;
    std::vector<std::vector<std::u16string>> documents;  // customer, library, id
};

// Turns each doc_ref into a triple in the same field order as expected_request::documents. A
// single EXPECT_EQ then checks count, order and duplicates of the whole list at once.
std::vector<std::vector<std::u16string>> documents_of(const work_request& request) {
    std::vector<std::vector<std::u16string>> out;
    for (const doc_ref& ref : request.documents())
        out.push_back({ref.customer, ref.library, ref.id});
    return out;
}

TEST(ParseUrl, FollowsTheGrammar) {
    constexpr gateway_command cp = gateway_command::create_pdf;
    constexpr gateway_command cwa = gateway_command::convert_with_assistant;
    // A nullopt request means parse_url must return null for this URL.
    const struct {
        const char* name;
        std::u16string url;
        std::optional<expected_request> request;
    } cases[] = {
        {"two documents of one library", u"zeltgateway://CP&conn&srv?7&DB&1234.1?1235.1",
         expected_request{cp, u"conn", u"srv", {{u"7", u"DB", u"DB!1234.1"}, {u"7", u"DB", u"DB!1235.1"}}}},
        {"convert with assistant", u"zeltgateway://CWA&conn&srv?7&DB&1",
         expected_request{cwa, u"conn", u"srv", {{u"7", u"DB", u"DB!1"}}}},
        {"capital scheme, command word as given", u"ZELTGATEWAY://CP&c&s?1&L&2",
         expected_request{cp, u"c", u"s", {{u"1", u"L", u"L!2"}}}},
        {"command words are case-sensitive", u"zeltgateway://cp&conn&srv?1&L&2", std::nullopt},
        {"unknown command word", u"zeltgateway://XP&conn&srv?1&L&2", std::nullopt},
        {"one part only", u"zeltgateway://CP&conn&srv", std::nullopt},
        {"no slashes", u"zeltgateway:CP&conn&srv?1&L&2", std::nullopt},
        {"nothing after the slashes", u"zeltgateway://", std::nullopt},
        {"one character after the slashes", u"zeltgateway://x", std::nullopt},
        {"first part of other field count is ignored", u"zeltgateway://x?CP&conn&srv?1&L&2",
         expected_request{cp, u"conn", u"srv", {{u"1", u"L", u"L!2"}}}},
        {"request without documents", u"zeltgateway://x?CP&conn&srv", expected_request{cp, u"conn", u"srv", {}}},
        {"empty fields vanish", u"zeltgateway://CP&&conn&srv&?1&&L&2",
         expected_request{cp, u"conn", u"srv", {{u"1", u"L", u"L!2"}}}},
        {"empty parts vanish", u"zeltgateway://CP&conn&srv??1&L&2??3?",
         expected_request{cp, u"conn", u"srv", {{u"1", u"L", u"L!2"}, {u"1", u"L", u"L!3"}}}},
        {"server scheme repaired", u"zeltgateway://CP&conn&HTTPS//dms.example?1&L&2",
         expected_request{cp, u"conn", u"HTTPS://dms.example", {{u"1", u"L", u"L!2"}}}},
        {"server with a port kept", u"zeltgateway://CP&conn&https//dms:8443?1&L&2",
         expected_request{cp, u"conn", u"https//dms:8443", {{u"1", u"L", u"L!2"}}}},
        {"one-field part before any library", u"zeltgateway://CP&c&s?5",
         expected_request{cp, u"c", u"s", {{u"", u"", u"!5"}}}},
        {"a new three-field part switches library", u"zeltgateway://CP&c&s?1&A&2?2&B&3?4",
         expected_request{cp, u"c", u"s", {{u"1", u"A", u"A!2"}, {u"2", u"B", u"B!3"}, {u"2", u"B", u"B!4"}}}},
        {"duplicates stay in URL order", u"zeltgateway://CP&c&s?1&A&2?2?2",
         expected_request{cp, u"c", u"s", {{u"1", u"A", u"A!2"}, {u"1", u"A", u"A!2"}, {u"1", u"A", u"A!2"}}}},
        {"two- and four-field parts name no document", u"zeltgateway://CP&c&s?1&A&2?x&y?a&b&c&d?3",
         expected_request{cp, u"c", u"s", {{u"1", u"A", u"A!2"}, {u"1", u"A", u"A!3"}}}},
        {"no percent-decoding, no trimming", u"zeltgateway://CP&c%20d& s ?%41& L &2",
         expected_request{cp, u"c%20d", u" s ", {{u"%41", u" L ", u" L !2"}}}},
        {"an unknown word still turns later parts into documents", u"zeltgateway://XX&a&b?CP&conn&srv?1&L&2",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = parse_url(c.url);
        // ASSERT returns from the whole test, not just this case, when null-ness differs. The
        // lines below therefore never dereference a null request or read an empty optional.
        ASSERT_EQ(request != nullptr, c.request.has_value());
        // A null result that was expected leaves nothing more to compare.
        if (!request)
            continue;
        EXPECT_EQ(request->command(), c.request->command);
        EXPECT_EQ(request->connector_name(), c.request->connector_name);
        EXPECT_EQ(request->server(), c.request->server);
        EXPECT_EQ(documents_of(*request), c.request->documents);
    }
}

// The table fixes edge cases a change to is_protocol_url must keep. A bare 'zeltgateway:' and a
// leading '//zeltgateway:' count as URLs, but 'zeltgateway:x' does not. ASCII capitals match the
// scheme, while a non-ASCII capital such as U+0178 does not.
TEST(ParseUrl, SchemeTestLooksAtTheTextBeforeTheFirstSlash) {
    const struct {
        const char* name;
        std::u16string argument;
        // The answer is_protocol_url must give for argument.
        bool url;
    } cases[] = {
        {"plain", u"zeltgateway://CP&c&s?1&L&2", true},
        {"capitals", u"ZeltGateWay://x", true},
        {"scheme only", u"zeltgateway:", true},
        {"single slash", u"zeltgateway:/x", true},
        {"no slash after the colon", u"zeltgateway:x", false},
        {"other scheme", u"https://example", false},
        {"command word", u"install", false},
        {"leading slashes", u"//zeltgateway:", true},
        {"empty", u"", false},
        {"non-ASCII capitals are not folded", u"ZELTGATEWA\u0178://x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_protocol_url(c.argument), c.url);
    }
}

}  // namespace

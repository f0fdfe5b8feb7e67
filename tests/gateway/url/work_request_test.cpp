/*
 * Tests the two views work_request gives of its documents. documents() keeps every add_document
 * call in order, duplicates included. to_json_refs returns one compact JSON object per distinct
 * document, with keys in ascending order, quotes, backslashes and control characters escaped, and
 * the texts sorted by UTF-16 code units.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/url/work_request.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(WorkRequest, JsonRefsAreCompactSortedAndDistinct) {
    const struct {
        const char* name;
        std::vector<doc_ref> documents;
        // The expected JSON texts in sorted order; for example customer "10" comes before "9"
        // because '1' precedes '9' in the first character.
        std::vector<std::u16string> refs;
    } cases[] = {
        {"no documents", {}, {}},
        {"keys in ascending order",
         {{u"7", u"DB", u"DB!1234.1"}},
         {uR"({"customer":"7","id":"DB!1234.1","library":"DB"})"}},
        {"empty customer", {{u"", u"DB", u"DB!5"}}, {uR"({"customer":"","id":"DB!5","library":"DB"})"}},
        {"duplicates collapse",
         {{u"1", u"L", u"L!2"}, {u"1", u"L", u"L!2"}},
         {uR"({"customer":"1","id":"L!2","library":"L"})"}},
        {"customer 10 before 9: texts compare character by character",
         {{u"9", u"DB", u"DB!1"}, {u"10", u"DB", u"DB!1"}},
         {uR"({"customer":"10","id":"DB!1","library":"DB"})", uR"({"customer":"9","id":"DB!1","library":"DB"})"}},
        {"quotes and backslashes escaped",
         {{u"a\"b", u"C:\\lib", u"C:\\lib!1"}},
         {uR"({"customer":"a\"b","id":"C:\\lib!1","library":"C:\\lib"})"}},
        {"control characters escaped", {{u"a\nb", u"L", u"L!1"}}, {uR"({"customer":"a\nb","id":"L!1","library":"L"})"}},
        // By code points U+FF01 comes first; by UTF-16 units the surrogate
        // pair (0xD83D ...) does.
        {"sorted by UTF-16 code units",
         {{u"\uFF01", u"L", u"L!1"}, {u"\U0001F600", u"L", u"L!1"}},
         {u"{\"customer\":\"\U0001F600\",\"id\":\"L!1\",\"library\":\"L\"}",
          u"{\"customer\":\"\uFF01\",\"id\":\"L!1\",\"library\":\"L\"}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Command, connector and server stay the same in every case; only the documents vary.
        work_request request(gateway_command::create_pdf, u"conn", u"srv");
        for (const doc_ref& ref : c.documents)
            request.add_document(ref);
        const auto refs = request.to_json_refs();
        // refs is copied into a vector so it compares element by element with the expected list,
        // order included.
        EXPECT_EQ(std::vector<std::u16string>(refs.begin(), refs.end()), c.refs);
    }
}

// Three adds with one repeat: documents() must hold all 3 in adding order, while to_json_refs
// collapses the repeat to 2.
TEST(WorkRequest, KeepsEveryDocumentInOrderOfAdding) {
    work_request request(gateway_command::convert_with_assistant, u"conn", u"https://dms");
    request.add_document({u"2", u"B", u"B!1"});
    request.add_document({u"1", u"A", u"A!1"});
    request.add_document({u"2", u"B", u"B!1"});
    ASSERT_EQ(request.documents().size(), 3u);
    EXPECT_EQ(request.documents()[0].customer, u"2");
    EXPECT_EQ(request.documents()[1].customer, u"1");
    EXPECT_EQ(request.to_json_refs().size(), 2u);
}

}  // namespace

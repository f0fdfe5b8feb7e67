/*
 * Pins split_tokens: every character of the separator string splits the text, and runs, leading or
 * trailing separators leave no empty pieces. An empty separator set returns the text whole unless
 * the text is empty. Non-ASCII text, including a surrogate pair, stays intact.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/url/split_tokens.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitTokens, SplitsAtEverySeparatorAndDropsEmptyPieces) {
    const struct {
        const char* name;
        std::u16string text;
        std::u16string separators;
        std::vector<std::u16string> pieces;
    } cases[] = {
        {"empty text", u"", u"/", {}},
        {"empty text, no separators", u"", u"", {}},
        {"no separators given", u"a/b", u"", {u"a/b"}},
        {"no separator in the text", u"abc", u"/", {u"abc"}},
        {"one separator", u"a/b", u"/", {u"a", u"b"}},
        {"runs and ends leave no empty pieces", u"//a//b/", u"/", {u"a", u"b"}},
        {"each character is a separator", u"a?b&c", u"?&", {u"a", u"b", u"c"}},
        {"a doubled separator set is the same set", u"a/b", u"//", {u"a", u"b"}},
        {"only separators", u"&&&", u"&", {}},
        {"beyond ASCII", u"\u00e4&\U0001F600", u"&", {u"\u00e4", u"\U0001F600"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole vectors checks the count and order of the pieces together.
        EXPECT_EQ(split_tokens(c.text, c.separators), c.pieces);
    }
}

}  // namespace

/*
 * Checks case-insensitive comparison of UTF-16 strings and their upper-case form. Letters inside
 * the BMP match across case, including accented and Greek ones, while ß stays ß, supplementary
 * letters are left as they are and lone surrogates compare only as themselves.
 */
#include "platform/text/case_fold.h"

#include <gtest/gtest.h>

namespace {

// Both the medial and the final small sigma must match the capital.
TEST(CaseFold, ComparesWithoutRegardToLetterCase) {
    const struct {
        const char* name;
        std::u16string a;
        std::u16string b;
        bool equal;
    } cases[] = {
        {"both empty", u"", u"", true},
        {"ASCII letters", u"/Opt/App/Relaunchor", u"/opt/APP/relaunchor", true},
        {"digits and signs are not letters", u"File1", u"File2", false},
        {"a prefix is not equal", u"Files", u"File", false},
        {"accented letters", u"Grüße", u"GRÜßE", true},
        {"Greek sigma forms", u"ΣΊΣΥΦΟΣ", u"σίσυφος", true},
        {"letters outside the BMP stay as they are", u"\U00010400", u"\U00010428", false},
        {"a lone surrogate equals only itself", u"a\xD800", u"A\xD800", true},
        {"lone surrogates differ", u"\xD800", u"\xD801", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::equal_ignoring_case(c.a, c.b), c.equal);
        // Each pair is also checked in reverse order, so the comparison must be symmetric.
        EXPECT_EQ(platform::equal_ignoring_case(c.b, c.a), c.equal);
    }
}

TEST(CaseFold, UpperCaseGivesTheFormNamesSortBy) {
    // '_' (0x5F) sorts after the upper-case letters, so "b_" comes after "BA".
    EXPECT_EQ(platform::upper_case(u"aé_ßσ\U00010428"), u"AÉ_ßΣ\U00010428");
    EXPECT_LT(platform::upper_case(u"ba"), platform::upper_case(u"B_"));
}

}  // namespace

#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf, RoundTripsWellFormedText) {
    const std::string cases[] = {"", "plain", "Grüße", "日本語", "emoji 😀 ok", std::string("nul\0inside", 10)};
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(platform::to_utf8(platform::to_utf16(text)), text);
    }
    EXPECT_EQ(platform::to_utf16("😀"), std::u16string(u"\xD83D\xDE00"));
}

TEST(Utf, IllFormedInputBecomesReplacementCharacters) {
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"lone continuation byte", "a\x80" "b", u"a\uFFFDb"},
        {"truncated sequence at the end", "ab\xE6\x97", u"ab\uFFFD\uFFFD"},
        {"overlong encoding", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"invalid lead byte", "\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::to_utf16(c.utf8), c.utf16);
    }
    EXPECT_EQ(platform::to_utf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(platform::to_utf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

}  // namespace

/*
 * Tests conversions between UTF-8, UTF-16 and UTF-16LE bytes. Plain conversion replaces each bad
 * byte or lone surrogate with U+FFFD. The keeping conversion maps each bad byte to the lone low
 * surrogate 0xDC00 plus that byte, which is_well_formed then rejects. append_utf8 adds to existing
 * text, and the little-endian reader and writer copy units without checking them.
 */
#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf, RoundTripsWellFormedText) {
    // The last string is built with its length, so the embedded NUL is kept.
    const std::string cases[] = {"", "plain", "Grüße", "日本語", "emoji 😀 ok", std::string("nul\0inside", 10)};
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(platform::to_utf8(platform::to_utf16(text)), text);
    }
    // A supplementary character becomes a high surrogate followed by a low one.
    EXPECT_EQ(platform::to_utf16("😀"), std::u16string(u"\xD83D\xDE00"));
}

TEST(Utf, IllFormedInputBecomesReplacementCharacters) {
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"lone continuation byte",
         "a\x80"
         "b",
         u"a\uFFFDb"},
        {"truncated sequence at the end", "ab\xE6\x97", u"ab\uFFFD\uFFFD"},
        {"overlong encoding", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"invalid lead byte", "\xFF", u"\uFFFD"},
    };
    // Each offending byte gives its own U+FFFD, so the cut E6 97 and the overlong C0 AF each give
    // two.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::to_utf16(c.utf8), c.utf16);
    }
    // A lone high surrogate becomes the three bytes of U+FFFD, and the x after it is still
    // converted on its own.
    EXPECT_EQ(platform::to_utf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(platform::to_utf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

TEST(Utf, IllFormedInputCanBeKeptRecognisableAndIsThenNotWellFormed) {
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
        bool well_formed;
    } cases[] = {
        {"well-formed", "Grüße 😀", u"Grüße 😀", true},
        {"a real replacement character", "\xEF\xBF\xBD", u"\uFFFD", true},
        {"Latin-1 byte", "caf\xE9.pdf", u"caf\xDCE9.pdf", false},
        {"truncated sequence at the end", "ab\xE6\x97", u"ab\xDCE6\xDC97", false},
        {"an encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For example E9 becomes 0xDCE9, a unit that well-formed input never yields, so the
        // original byte stays recognisable.
        const std::u16string kept = platform::to_utf16_keeping_errors(c.utf8);
        EXPECT_EQ(kept, c.utf16);
        EXPECT_EQ(platform::is_well_formed(kept), c.well_formed);
        // Only well-formed results round-trip; the others hold lone surrogates that to_utf8 would
        // replace.
        if (c.well_formed)
            EXPECT_EQ(platform::to_utf8(kept), c.utf8);
    }
    const char16_t high = 0xD83D;
    const char16_t low = 0xDE00;
    EXPECT_TRUE(platform::is_well_formed(std::u16string{high, low}));
    EXPECT_FALSE(platform::is_well_formed(std::u16string{high}));
    // A low surrogate before a high one is no pair, and neither is a high surrogate followed by x.
    EXPECT_FALSE(platform::is_well_formed(std::u16string{low, high}));
    EXPECT_FALSE(platform::is_well_formed(std::u16string{high, u'x'}));
}

}  // namespace

namespace {

// The values on each side of a boundary check where the encoder switches from one byte to two,
// three and four.
TEST(Utf, AppendsUtf8AtEveryEncodingLengthAndBoundary) {
    const struct {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {"one byte up to U+007F", u"\u0001\u007F", "\x01\x7F"},
        {"two bytes from U+0080 to U+07FF", u"\u0080\u07FF", "\xC2\x80\xDF\xBF"},
        {"three bytes from U+0800 to U+FFFF", u"\u0800\uFFFF", "\xE0\xA0\x80\xEF\xBF\xBF"},
        {"a surrogate pair is four bytes", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"high surrogate at the end", std::u16string(u"a") + char16_t(0xD83D), "a\xEF\xBF\xBD"},
        {"pair in the wrong order", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"high surrogate before a high surrogate pair",
         std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    // A high surrogate followed by another high one is replaced alone, and the second then pairs
    // with the low surrogate into four bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from existing text shows that append_utf8 appends rather than replaces.
        std::string out = "kept|";
        platform::append_utf8(out, c.utf16);
        EXPECT_EQ(out, "kept|" + c.utf8);
    }
}

TEST(Utf, ReadsAndWritesLittleEndianUnitsAsTheyAre) {
    const struct {
        const char* name;
        std::string bytes;
        std::u16string units;
    } cases[] = {
        {"no bytes", "", u""},
        {"low byte first", std::string("A\0\xAC\x20", 4), u"A\u20AC"},
        {"an odd last byte is dropped", std::string("A\0B", 3), u"A"},
        {"a lone surrogate is kept", "\x3D\xD8", std::u16string(1, char16_t(0xD83D))},
        {"a zero unit is kept", std::string("\0\0x\0", 4), std::u16string(u"\0x", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Units are read low byte first, so AC 20 gives U+20AC.
        EXPECT_EQ(platform::from_utf16le(c.bytes), c.units);
        // Written back, the units give the bytes again (but for a dropped odd byte).
        EXPECT_EQ(platform::to_utf16le(c.units), c.bytes.substr(0, c.bytes.size() & ~std::size_t{1}));
    }
}

}  // namespace

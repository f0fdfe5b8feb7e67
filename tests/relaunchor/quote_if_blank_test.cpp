/*
 * Tests quote_if_blank, which wraps text in double quotes in place only when it holds a space, and
 * reports whether the result fits. Quoting needs the length plus two to stay below the buffer
 * size; if it does not, the text is left as it was and false is returned. Text without a space is
 * reported as fitting, even at 259 units in a buffer of 260.
 */
#include "relaunchor/quote_if_blank.h"

#include <gtest/gtest.h>

namespace {

TEST(QuoteIfBlank, QuotesTextWithABlankWhenTheBufferHoldsIt) {
    const struct {
        const char* name;
        std::u16string text;
        std::size_t buffer_size;
        bool fits;
        std::u16string result;
    } cases[] = {
        {"no blank", u"/scans/a.pdf", 260, true, u"/scans/a.pdf"},
        {"a tab is no blank", u"/scans/a\tb.pdf", 260, true, u"/scans/a\tb.pdf"},
        {"empty", u"", 260, true, u""},
        {"blank", u"/my scans/a.pdf", 260, true, u"\"/my scans/a.pdf\""},
        {"only a blank", u" ", 260, true, u"\" \""},
        {"longest that fits: length + 2 below the size", std::u16string(257, u' '), 260, true,
         u"\"" + std::u16string(257, u' ') + u"\""},
        {"length + 2 equal to the size", std::u16string(258, u' '), 260, false, std::u16string(258, u' ')},
        {"long text without a blank needs no room", std::u16string(259, u'x'), 260, true, std::u16string(259, u'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text = c.text;
        EXPECT_EQ(quote_if_blank(text, c.buffer_size), c.fits);
        EXPECT_EQ(text, c.result);
    }
}

}  // namespace

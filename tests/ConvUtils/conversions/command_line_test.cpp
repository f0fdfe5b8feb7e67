/*
 * Tests the command-line helpers: CheckCommandLine, command_line_pieces splitting a line into
 * arguments, converter_command building both a quoted command text and an argv, and WideToUtf8.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/helper_command.h"
#include "platform/text/utf.h"
#include "tests/support/temp_folder.h"

namespace {

// Only the first quoted part is checked. It must name an existing path or begin with one of the
// listed case-sensitive URL prefixes. A line with no closing quote, or with empty quotes, is
// accepted unchecked. The whole line plus its terminator must fit the buffer, so 259 characters
// fit 260.
TEST(CheckCommandLine, AcceptsExistingPathsUrlsAndUnquotedLinesThatFit) {
    temp_folder folder("check-command-line");
    const std::u16string dir = platform::to_utf16(folder.path());
    std::ofstream(folder.path() + "/list.txt") << "x";
    const std::u16string long_line(259, u'a');

    const struct {
        const char* name;
        std::u16string line;
        bool accepted;
    } cases[] = {
        {"existing file", u"\"" + dir + u"/list.txt\" more", true},
        {"existing folder", u"\"" + dir + u"\"", true},
        {"missing file", u"\"" + dir + u"/missing.txt\"", false},
        {"http", u"\"http://host/missing\"", true},
        {"https", u"\"https://host/missing\"", true},
        {"ftp", u"\"ftp:missing\"", true},
        {"file", u"\"file:///missing\"", true},
        {"prefixes are case-sensitive", u"\"HTTP://host/missing\"", false},
        {"prefix not at the start", u"\" http://host/missing\"", false},
        {"no quote at all", u"/nowhere/list.txt", true},
        {"one quote only", u"\"/nowhere/list.txt", true},
        {"empty quotes", u"\"\" /nowhere", true},
        {"only the first quoted part counts", u"\"" + dir + u"\" \"/nowhere\"", true},
        {"259 characters fit 260", long_line, true},
        {"260 characters do not", long_line + u'a', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset so that a refused line can be seen to leave the buffer unchanged, and an accepted
        // one to hold the whole line.
        char16_t out[260] = u"untouched";
        EXPECT_EQ(CConvUtils::CheckCommandLine(c.line.c_str(), out, 260), c.accepted);
        EXPECT_EQ(std::u16string(out), c.accepted ? c.line : u"untouched");
    }
}

// Outside quotes, blanks and tabs split pieces. Quotes group text but are dropped, so a"b c"d is
// the one piece "ab cd". A line without any quote is a single piece, blanks and all.
TEST(CommandLinePieces, QuotesGroupAndAnUnquotedLineIsOnePiece) {
    const struct {
        const char* name;
        std::u16string line;
        std::vector<std::u16string> pieces;
    } cases[] = {
        {"empty", u"", {}},
        {"an unquoted path with blanks stays whole", u"/tmp/my files/list.txt", {u"/tmp/my files/list.txt"}},
        {"a quoted path", u"\"/tmp/my files/list.txt\"", {u"/tmp/my files/list.txt"}},
        {"quoted and plain words", u"\"/a b\" -x\t\"c\"", {u"/a b", u"-x", u"c"}},
        {"runs of blanks", u"\"a\"   b ", {u"a", u"b"}},
        {"an empty quoted piece", u"\"\" b", {u"", u"b"}},
        {"quotes inside a word", u"a\"b c\"d", {u"ab cd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(command_line_pieces(c.line), c.pieces);
    }
}

TEST(ConverterCommand, QuotesTheProgramAndRefusesWhatWouldNotFit) {
    const auto command = converter_command(u"/opt/z/zeltassist", u"\"/tmp/a b.txt\"");
    ASSERT_TRUE(command);
    // The program is quoted in the text and the argument is passed through as given, while argv
    // holds both without their quotes.
    EXPECT_EQ(command->text, u"\"/opt/z/zeltassist\" \"/tmp/a b.txt\"");
    EXPECT_EQ(command->argv, (std::vector<std::string>{"/opt/z/zeltassist", "/tmp/a b.txt"}));

    // The quoted program and its blank take 5 characters, so 5 + 774 = 779 characters are accepted
    // and 780 are not.
    const std::u16string program = u"/z";  // quoted and a blank: 5 characters
    EXPECT_TRUE(converter_command(program, std::u16string(774, u'a')));
    EXPECT_FALSE(converter_command(program, std::u16string(775, u'a')));
}

TEST(WideToUtf8, GivesTheBytesWithTheTerminator) {
    std::unique_ptr<char[]> out;
    // "Caf", the blank, a two-byte and a three-byte character make 9 bytes; the count 10 includes
    // the terminator.
    EXPECT_EQ(CConvUtils::WideToUtf8(u"Caf\u00e9 \u20ac", out), 10);
    EXPECT_STREQ(out.get(), "Caf\xC3\xA9 \xE2\x82\xAC");
    // Null input gives 0 and resets out to null.
    EXPECT_EQ(CConvUtils::WideToUtf8(nullptr, out), 0);
    EXPECT_EQ(out, nullptr);
}

}  // namespace

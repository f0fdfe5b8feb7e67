/*
 * Tests build_launch_command, which gives for an adapter and a file both a command line text, in
 * which each part holding a space is put in double quotes, and an argument vector of the plain
 * UTF-8 parts. Rather than shortening or changing a path it returns nothing: the quoted file may
 * have at most 259 units and the whole line at most 519, and any lone surrogate refuses the
 * command.
 */
#include "relaunchor/launch_command.h"

#include <gtest/gtest.h>

namespace {

TEST(LaunchCommand, BuildsTheCommandLineTextAndTheArgumentVector) {
    const struct {
        const char* name;
        std::u16string adapter;
        std::u16string file;
        std::u16string text;
        std::vector<std::string> argv;
    } cases[] = {
        {"no blanks",
         u"/opt/capture/app",
         u"/scans/a.pdf",
         u"/opt/capture/app /scans/a.pdf",
         {"/opt/capture/app", "/scans/a.pdf"}},
        {"blank in the adapter only",
         u"/opt/my capture/app",
         u"/scans/a.pdf",
         u"\"/opt/my capture/app\" /scans/a.pdf",
         {"/opt/my capture/app", "/scans/a.pdf"}},
        {"blanks in both",
         u"/opt/my capture/app",
         u"/my scans/b.pdf",
         u"\"/opt/my capture/app\" \"/my scans/b.pdf\"",
         {"/opt/my capture/app", "/my scans/b.pdf"}},
        {"a tab stays unquoted and in one argument",
         u"/opt/app",
         u"/scans/a\tb.pdf",
         u"/opt/app /scans/a\tb.pdf",
         {"/opt/app", "/scans/a\tb.pdf"}},
        {"characters a shell would expand",
         u"/opt/app",
         u"/scans/$HOME;*'\".pdf",
         u"/opt/app /scans/$HOME;*'\".pdf",
         {"/opt/app", "/scans/$HOME;*'\".pdf"}},
        {"not ASCII",
         u"/opt/app",
         u"/scans/Grüße 日本.pdf",
         u"/opt/app \"/scans/Grüße 日本.pdf\"",
         {"/opt/app", "/scans/Grüße 日本.pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tabs and shell characters reach argv unchanged and never cause quoting; only a space
        // does.
        const auto command = build_launch_command(c.adapter, c.file);
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(command->text, c.text);
        EXPECT_EQ(command->argv, c.argv);
    }
}

TEST(LaunchCommand, RefusesPathsThatDoNotFitOrAreNotTextInsteadOfChangingThem) {
    // 258 f's after the slash make 259 units, the longest file accepted.
    const std::u16string file_259 = u"/" + std::u16string(258, u'f');
    const std::u16string lone = std::u16string(1, char16_t(0xDCE9));  // a byte that was not UTF-8
    const struct {
        const char* name;
        std::u16string adapter;
        std::u16string file;
        bool fits;
    } cases[] = {
        {"file of 259 characters", u"/opt/app", file_259, true},
        {"file of 260 characters", u"/opt/app", file_259 + u"f", false},
        {"file of 257 with a blank: 259 quoted", u"/opt/app", u"/ " + std::u16string(255, u'f'), true},
        {"file of 258 with a blank: 260 quoted", u"/opt/app", u"/ " + std::u16string(256, u'f'), false},
        {"command line of 519 characters", u"/ " + std::u16string(255, u'a'), file_259, true},
        {"command line of 520 characters", u"/ " + std::u16string(256, u'a'), file_259, false},
        {"a file path with a lone surrogate", u"/opt/app", u"/scans/caf" + lone + u".pdf", false},
        {"an adapter path with a lone surrogate", u"/opt/ap" + lone + u"p", u"/scans/a.pdf", false},
        {"a pair of surrogates is text", u"/opt/app", u"/scans/\U0001F600.pdf", true},
    };
    // Quoting counts toward the limits: 257 units with a blank grow to 259 and pass, while 258
    // grow to 260 and fail. For the whole line, an adapter of 257 units with a blank quotes to
    // 259, and one space plus the 259-unit file makes 519.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto command = build_launch_command(c.adapter, c.file);
        EXPECT_EQ(command.has_value(), c.fits);
        if (command) {
            EXPECT_LE(command->text.size(), 519u);
        }
    }
}

}  // namespace

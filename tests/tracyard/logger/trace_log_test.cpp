/*
 * Checks trace_log against real files in a temporary folder: UTF-16 text is appended as UTF-8,
 * every line feed becomes \r\n even right after a \r, a lone surrogate becomes U+FFFD, and the
 * byte order mark is written only when the file is missing or empty. A folder's path can be
 * located but not opened as a log.
 */
#include "tracyard/logger/trace_log.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"
#include "tests/tracyard/log_notices.h"

namespace {

TEST(TraceLog, AppendsUtf8WithCrLfAndAByteOrderMarkOnlyOnAnEmptyFile) {
    const struct {
        const char* name;
        std::optional<std::string> existing;  // nothing: no file yet
        std::u16string text;
        std::string expected;
    } cases[] = {
        {"new file", std::nullopt, u"a\n", bom + "a\r\n"},
        {"empty file", "", u"a\n", bom + "a\r\n"},
        {"file with content", "old\r\n", u"a\n", "old\r\na\r\n"},
        {"every line feed doubled up", std::nullopt, u"\r\n\n", bom + "\r\r\n\r\n"},
        {"UTF-16 to UTF-8", std::nullopt, u"\u00E4\u20AC\U0001F600", bom + "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lone surrogate replaced", std::nullopt, std::u16string(1, char16_t(0xD800)), bom + "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const temp_folder folder("trace-log");
        const std::string path = folder.path() + "/log.txt";
        // Written in binary mode so the file holds exactly the case's bytes.
        if (c.existing)
            std::ofstream(path, std::ios::binary) << *c.existing;

        const auto place = platform::append_anchor::locate(path);
        ASSERT_TRUE(place.ok()) << place.error().text();
        auto log = tracyard::trace_log::open(place.value());
        ASSERT_TRUE(log.ok()) << log.error().text();
        ASSERT_TRUE(log.value().write(c.text).ok());
        // Closed before the file is read back, so every written byte is compared.
        ASSERT_TRUE(log.value().close().ok());

        EXPECT_EQ(read_whole_file(path), c.expected);
    }
}

TEST(TraceLog, AFolderCannotBeOpened) {
    const temp_folder folder("trace-log");
    const auto place = platform::append_anchor::locate(folder.path());
    ASSERT_TRUE(place.ok()) << place.error().text();
    EXPECT_FALSE(tracyard::trace_log::open(place.value()).ok());
}

}  // namespace

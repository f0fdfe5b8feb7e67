/*
 * Checks how the INI path is taken from the command line. A leading double quote is removed,
 * together with the closing one when there is one, and an unclosed opening quote loses only
 * itself, so the last character stays. Blanks are not split on, and a quote inside the text stays.
 */
#include "relaunchor/ini_path.h"

#include <gtest/gtest.h>

namespace {

TEST(IniPath, TakesTheCommandLineWithoutEnclosingQuotes) {
    const struct {
        const char* name;
        std::u16string command_line;
        std::u16string path;
    } cases[] = {
        {"plain", u"/tmp/scan.ini", u"/tmp/scan.ini"},
        {"quoted", u"\"/tmp/my scans/scan.ini\"", u"/tmp/my scans/scan.ini"},
        {"blank without quotes", u"/tmp/my scans/scan.ini", u"/tmp/my scans/scan.ini"},
        {"quote only inside", u"/tmp/a\"b.ini", u"/tmp/a\"b.ini"},
        {"opening quote never closed keeps the last character", u"\"/tmp/scan.ini", u"/tmp/scan.ini"},
        {"a lone quote", u"\"", u""},
        {"empty quotes", u"\"\"", u""},
        {"empty", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ini_path_from_command_line(c.command_line), c.path);
    }
}

}  // namespace

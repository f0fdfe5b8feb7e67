#include "suite/VexalDiag/VexalDiag.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/read_lines.h"
#include "tests/support/temp_folder.h"

namespace {

// The message part of a line: everything after "file:line ".
std::string message_of(const std::string& line, const std::string& file) {
    const size_t at = line.find(file + ":");
    if (at == std::string::npos)
        return "<no file in line: " + line + ">";
    return line.substr(line.find(' ', at) + 1);
}

class VexalDiag : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("VEXAL_LOG_FILE", log_.c_str(), 1); }
    void TearDown() override {
        ::unsetenv("VEXAL_LOG");
        ::unsetenv("VEXAL_LOG_FILE");
    }

    temp_folder folder_{"vexal"};
    const std::string log_ = folder_.path() + "/diag.log";
};

TEST_F(VexalDiag, EnabledOnlyForListedModules) {
    const struct {
        const char* name;
        const char* setting;  // nullptr: unset
        bool enabled;
    } cases[] = {
        {"unset", nullptr, false},     {"empty", "", false},
        {"other module", "84", false}, {"prefix of another number", "850", false},
        {"listed alone", "85", true},  {"listed among others", "1, 85 ,7", true},
        {"all", "all", true},          {"ALL in capitals", "ALL", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setting)
            ::setenv("VEXAL_LOG", c.setting, 1);
        else
            ::unsetenv("VEXAL_LOG");
        EXPECT_EQ(isVexalLogEnabled(85), c.enabled);
    }
}

TEST_F(VexalDiag, FormatsWithMicrosoftWideStringRules) {
    ::setenv("VEXAL_LOG", "85", 1);
    const char16_t* wide = u"Dokument \u00fc\u65e5 \U0001F600";
    VexalLogPrintAll(85, vexalLogError, "a/b/source.cpp", 42, "path %S, name %s, n=%d, x=%04X, %%, %5.1f, %C", wide,
                     "na\xC3\xAFve", -7, 0xBEEFu, 2.25, static_cast<int>(u'\u00e9'));
    const auto lines = read_lines(log_);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[ERROR]"), std::string::npos) << lines[0];
    EXPECT_EQ(message_of(lines[0], "a/b/source.cpp"),
              "path Dokument \xC3\xBC\xE6\x97\xA5 \xF0\x9F\x98\x80, name na\xC3\xAFve, n=-7, x=BEEF, %,   2.2, "
              "\xC3\xA9");
}

TEST_F(VexalDiag, LengthModifiersChooseNarrowOrWideText) {
    ::setenv("VEXAL_LOG", "85", 1);
    enum argument {
        narrow_text,
        wide_text,
        narrow_char,
        wide_char
    };
    const struct {
        const char* format;
        argument takes;
    } cases[] = {
        {"%s", narrow_text},  {"%hs", narrow_text}, {"%hS", narrow_text}, {"%S", wide_text},   {"%ls", wide_text},
        {"%lS", wide_text},   {"%ws", wide_text},   {"%wS", wide_text},   {"%c", narrow_char}, {"%hc", narrow_char},
        {"%hC", narrow_char}, {"%C", wide_char},    {"%lc", wide_char},   {"%wc", wide_char},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const size_t before = read_lines(log_).size();
        std::string expected;
        switch (c.takes) {
            case narrow_text:
                VexalLogPrintAll(85, vexalLogInfo, "m.cpp", 1, c.format, "narrow");
                expected = "narrow";
                break;
            case wide_text:
                VexalLogPrintAll(85, vexalLogInfo, "m.cpp", 1, c.format, u"w\u00e9de");
                expected =
                    "w\xC3\xA9"
                    "de";
                break;
            case narrow_char:
                VexalLogPrintAll(85, vexalLogInfo, "m.cpp", 1, c.format, static_cast<int>('e'));
                expected = "e";
                break;
            case wide_char:
                VexalLogPrintAll(85, vexalLogInfo, "m.cpp", 1, c.format, static_cast<int>(u'\u00e9'));
                expected = "\xC3\xA9";
                break;
        }
        const auto lines = read_lines(log_);
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(message_of(lines.back(), "m.cpp"), expected);
    }
}

TEST_F(VexalDiag, LinesFromManyThreadsStayWhole) {
    ::setenv("VEXAL_LOG", "85", 1);
    constexpr int threads = 8;
    constexpr int per_thread = 500;
    const std::string filler(200, 'x');
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &filler] {
            for (int i = 0; i < per_thread; ++i)
                VexalLogPrintAll(85, vexalLogInfo, "t.cpp", 1, "T%d I%d %s END", t, i, filler.c_str());
        });
    }
    for (auto& w : workers)
        w.join();

    const auto lines = read_lines(log_);
    ASSERT_EQ(lines.size(), static_cast<size_t>(threads * per_thread));
    std::vector<int> next(threads, 0);
    for (const auto& line : lines) {
        int t = -1, i = -1;
        const std::string message = message_of(line, "t.cpp");
        ASSERT_EQ(std::sscanf(message.c_str(), "T%d I%d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < threads) << line;
        EXPECT_EQ(i, next[t]++) << "lines of one thread out of order";
        EXPECT_EQ(message, "T" + std::to_string(t) + " I" + std::to_string(i) + " " + filler + " END");
    }
}

}  // namespace

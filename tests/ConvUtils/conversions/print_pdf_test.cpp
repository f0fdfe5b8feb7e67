/*
 * Tests building and running the print program, drennet in the install folder, which turns a
 * document into a PDF. print_helper_command is checked on its own: its display text, its argv list
 * and its 1039-character limit. PrintPDFWithHelper is then run against the fake helper in each of
 * its modes to check that it succeeds only when a PDF is left, and to check the diagnostics
 * written, the kills on time-out and on cancel, and the failure kind and reason kept by
 * last_conversion_failure. Cancel state lasts across calls: after cancel_conversions every start
 * is refused until allow_conversions.
 */
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/conversion_cancel.h"
#include "ConvUtils/conversion_failure.h"
#include "ConvUtils/helper_command.h"
#include "tests/ConvUtils/conversions/conversion_fixture.h"
#include "tests/support/process_ended.h"
#include "tests/support/read_lines.h"

namespace {

// The display text quotes the program and both paths, while argv holds each piece unquoted and
// whole; switch_flag picks /m over /p, view_flag picks /viewpdf over /noviewpdf, and an empty
// install folder leaves the bare program name.
TEST(PrintHelperCommand, IsTheQuotedProgramAndTheFourPieces) {
    const struct {
        const char* name;
        std::u16string install;
        bool switch_flag;
        bool view_flag;
        std::u16string text;
        std::vector<std::string> argv;
    } cases[] = {
        {"the tasks' call",
         u"/opt/Suite/",
         false,
         false,
         u"\"/opt/Suite/drennet\" /p \"/work/in.docx\" \"/work/out.pdf\" /noviewpdf",
         {"/opt/Suite/drennet", "/p", "/work/in.docx", "/work/out.pdf", "/noviewpdf"}},
        {"both flags",
         u"/opt/Suite/",
         true,
         true,
         u"\"/opt/Suite/drennet\" /m \"/work/in.docx\" \"/work/out.pdf\" /viewpdf",
         {"/opt/Suite/drennet", "/m", "/work/in.docx", "/work/out.pdf", "/viewpdf"}},
        {"no install folder",
         u"",
         false,
         false,
         u"\"drennet\" /p \"/work/in.docx\" \"/work/out.pdf\" /noviewpdf",
         {"drennet", "/p", "/work/in.docx", "/work/out.pdf", "/noviewpdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto command =
            print_helper_command(c.install, u"/work/in.docx", u"/work/out.pdf", c.switch_flag, c.view_flag);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->text, c.text);
        EXPECT_EQ(command->argv, c.argv);
    }

    // A path with a blank, a tab and a quote is one argument each, as sent.
    const auto odd = print_helper_command(u"/s/", u"/a b/\tx\".docx", u"/c d/e.pdf", false, false);
    ASSERT_TRUE(odd);
    // argv carries each path exactly as given, so the blank, tab and quote need no escaping there,
    // unlike in the display text.
    EXPECT_EQ(odd->argv, (std::vector<std::string>{"/s/drennet", "/p", "/a b/\tx\".docx", "/c d/e.pdf", "/noviewpdf"}));
}

TEST(PrintHelperCommand, ALineThatWouldNotFitIsNotMadeNeverCut) {
    // "/s/drennet" quoted (12), " /p " (4), two paths in quotes with a blank
    // between (5), " /noviewpdf" (11): 32 characters besides the paths.
    const std::u16string target = u"/t.pdf";
    // The fixed parts take 32 characters and the target 6, so 1039 - 32 - 6 = 1001 'a's give a
    // text of exactly 1039; one more 'a' would make 1040, and the builder returns nothing rather
    // than a cut line.
    const std::u16string fits(1039 - 32 - target.size(), u'a');
    const std::u16string too_long = fits + u'a';
    const auto longest = print_helper_command(u"/s/", fits, target, false, false);
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->text.size(), 1039u);
    EXPECT_FALSE(print_helper_command(u"/s/", too_long, target, false, false));
}

class PrintPDFWithHelperTest : public ConversionFixture {
protected:
    // Every work file lives in the temporary registry's folder, so nothing outlives the fixture.
    std::string work(const std::string& name) const { return registry_.dir() + "/" + name; }
};

// In write mode the fake creates the target, so the call succeeds. The helper log holds argv after
// the program name, and the diagnostics hold the same command line without the program, with both
// paths quoted.
TEST_F(PrintPDFWithHelperTest, StartsTheProgramWithThePiecesAndLogsTheArguments) {
    ::setenv("FAKE_HELPER_MODE", "write", 1);
    const std::string source = work("in put.docx");
    const std::string target = work("out.pdf");
    std::ofstream(source) << "text";

    EXPECT_TRUE(CConvUtils::PrintPDFWithHelper(platform::to_utf16(source).c_str(), platform::to_utf16(target).c_str(),
                                               false, false));

    // The source path with a blank arrives as a single argument.
    EXPECT_EQ(read_lines(helper_log_), (std::vector<std::string>{"/p", source, target, "/noviewpdf", "--"}));
    EXPECT_NE(diag_text().find("Cmd line: /p \"" + source + "\" \"" + target + "\" /noviewpdf\n"), std::string::npos)
        << diag_text();
}

// Success needs both a zero exit and a non-empty file at the target: an empty file made beforehand
// counts as no PDF, and a nonzero exit logs its status followed by the program's standard error
// line.
TEST_F(PrintPDFWithHelperTest, FailsUnlessTheProgramEndsWellAndLeavesAPdf) {
    const struct {
        const char* name;
        const char* mode;
        bool empty_target_before;
        bool expected;
        const char* log;
    } cases[] = {
        {"writes the PDF", "write", false, true, nullptr},
        {"writes nothing", "nothing", false, false, "no PDF at "},
        {"leaves an empty file", "nothing", true, false, "no PDF at "},
        {"fails, its reason logged", "fail", false, false, "ended with status 3: fake: failed on purpose\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("FAKE_HELPER_MODE", c.mode, 1);
        // Each case gets its own target name, so a PDF left by an earlier case cannot make a later
        // one pass.
        const std::string target = work(std::string(c.mode) + (c.empty_target_before ? "-empty" : "") + ".pdf");
        if (c.empty_target_before)
            std::ofstream{target};
        // The source need not exist, since the fake never opens it.
        EXPECT_EQ(CConvUtils::PrintPDFWithHelper(u"/no/source.docx", platform::to_utf16(target).c_str(), false, false),
                  c.expected);
        if (c.log) {
            EXPECT_NE(diag_text().find(c.log), std::string::npos) << diag_text();
        }
    }
}

TEST_F(PrintPDFWithHelperTest, AMissingProgramIsFalse) {
    // Removing the link makes posix_spawn fail with ENOENT, which the diagnostics report together
    // with the full program path.
    std::filesystem::remove(install_ + "drennet");
    EXPECT_FALSE(CConvUtils::PrintPDFWithHelper(u"/a.docx", platform::to_utf16(work("a.pdf")).c_str(), false, false));
    EXPECT_NE(diag_text().find("posix_spawn(" + install_ + "drennet): No such file or directory"), std::string::npos)
        << diag_text();
}

// ConvertTimeoutSeconds in the user hive lowers the limit to 2 s. In hang mode the fake forks a
// child that never exits, so both pids must be gone afterwards and the log must name the kill
// after 2 s.
TEST_F(PrintPDFWithHelperTest, AHungProgramIsKilledWithItsChildrenAtTheTimeOut) {
    ::setenv("FAKE_HELPER_MODE", "hang", 1);
    const std::string pids = work("pids");
    ::setenv("FAKE_HELPER_PIDS", pids.c_str(), 1);
    set_user_dword(u"ConvertTimeoutSeconds", 2);  // room to start on a busy machine

    EXPECT_FALSE(CConvUtils::PrintPDFWithHelper(u"/a.docx", platform::to_utf16(work("a.pdf")).c_str(), false, false));

    pid_t program = 0;
    pid_t child = 0;
    // The fake writes the pair as "program child" before it pauses, so the file is complete by the
    // time the call returns.
    std::ifstream(pids) >> program >> child;
    ASSERT_GT(program, 0);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(process_ended(program));
    // The child is killed by the same signal; give the kernel a moment to
    // finish it.
    for (int i = 0; i < 100 && !process_ended(child); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(process_ended(child));
    EXPECT_NE(diag_text().find("killed after 2 s"), std::string::npos) << diag_text();
}

// last_conversion_failure holds the latest outcome: none after success; document with a one-line
// reason when the program fails or leaves no PDF; and setup when the program cannot be started at
// all.
TEST_F(PrintPDFWithHelperTest, AFailureLeavesItsReasonForThePerson) {
    using kind = conversion_failure::kind;
    const struct {
        const char* name;
        const char* mode;
        kind what;
        const char* reason;
    } cases[] = {
        {"converted", "write", kind::none, ""},
        {"its cause and its one-line reason", "fail", kind::document,
         "LibreOffice could not convert it: fake: failed on purpose"},
        {"no PDF", "nothing", kind::document, "the print program wrote no PDF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("FAKE_HELPER_MODE", c.mode, 1);
        CConvUtils::PrintPDFWithHelper(u"/a.docx", platform::to_utf16(work(std::string(c.mode) + ".pdf")).c_str(),
                                       false, false);
        EXPECT_EQ(last_conversion_failure().what, c.what);
        EXPECT_EQ(last_conversion_failure().reason, c.reason);
    }
    std::filesystem::remove(install_ + "drennet");
    CConvUtils::PrintPDFWithHelper(u"/a.docx", platform::to_utf16(work("a.pdf")).c_str(), false, false);
    EXPECT_EQ(last_conversion_failure().what, kind::setup) << "no program: every document would fail";
}

// A second thread waits up to ten seconds for the pids file, which appears only once the fake has
// forked, then waits 50 ms more before calling cancel_conversions, so the cancel hits a running
// conversion.
TEST_F(PrintPDFWithHelperTest, CancelKillsTheRunningConversionWithItsChildrenAndRefusesTheNext) {
    ::setenv("FAKE_HELPER_MODE", "hang", 1);
    const std::string pids = work("pids");
    ::setenv("FAKE_HELPER_PIDS", pids.c_str(), 1);
    // The person's Cancel comes from another thread here; in the gateway it
    // comes from the window, served while the conversion is waited for.
    std::thread person([&] {
        for (int i = 0; i < 1000 && !std::filesystem::exists(pids); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel_conversions();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(CConvUtils::PrintPDFWithHelper(u"/a.docx", platform::to_utf16(work("a.pdf")).c_str(), false, false));
    person.join();
    // Finishing in under 60 s shows that the cancel ended the wait rather than the time-out, which
    // the message gives as 180 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << "not the 180 s time-out";
    EXPECT_EQ(last_conversion_failure().what, conversion_failure::kind::cancelled);

    pid_t program = 0;
    pid_t child = 0;
    std::ifstream(pids) >> program >> child;
    ASSERT_GT(program, 0);
    EXPECT_TRUE(process_ended(program));
    for (int i = 0; i < 100 && !process_ended(child); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(process_ended(child));

    // Nothing starts after a cancel, until conversions are allowed again.
    ::setenv("FAKE_HELPER_MODE", "write", 1);
    std::filesystem::remove(helper_log_);
    // The cancel stays in force: this call fails without spawning, shown by the missing helper
    // log, and only after allow_conversions does the same call succeed.
    EXPECT_FALSE(CConvUtils::PrintPDFWithHelper(u"/a.docx", platform::to_utf16(work("b.pdf")).c_str(), false, false));
    EXPECT_FALSE(std::filesystem::exists(helper_log_)) << "not started";
    allow_conversions();
    EXPECT_TRUE(CConvUtils::PrintPDFWithHelper(u"/a.docx", platform::to_utf16(work("b.pdf")).c_str(), false, false));
}

}  // namespace

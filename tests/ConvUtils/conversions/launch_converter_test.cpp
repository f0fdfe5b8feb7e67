/*
 * Tests CConvUtils::LaunchConverter and ShowDebugMessage against the fixture's fake helper, which
 * stands installed as zeltassist among other names. A non-modal launch returns before the helper
 * finishes, so its effect is read from the argument log the fake appends, polled by
 * helper_arguments. Modal runs swap in recording_desktop through set_conv_desktop, turning each
 * disable, wait, message, enable or serve request into a line of events whose order is then
 * compared. captured_stderr points descriptor 2 at a file so the windowless debug message can be
 * compared byte for byte.
 */
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/conv_desktop.h"
#include "platform/process/process.h"
#include "tests/ConvUtils/conversions/conversion_fixture.h"
#include "tests/support/read_lines.h"

namespace {

// Sends this process's standard error to a file while it lives.
class captured_stderr {
public:
    // Flushes stderr before swapping descriptors so bytes buffered earlier still reach the old
    // target, then keeps a duplicate of descriptor 2 for restore to put back.
    explicit captured_stderr(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        // O_TRUNC makes each capture start from an empty file, so a case never sees an earlier
        // case's output.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~captured_stderr() { restore(); }

    // Restores stderr first, which flushes everything the call wrote into the file before it is
    // read; the destructor then has nothing left to undo.
    std::string text() {
        restore();
        return read_whole_file(path_);
    }

private:
    void restore() {
        // A saved_ of -1 marks the restore as done, so text() followed by the destructor puts
        // descriptor 2 back only once.
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

// Records what a modal run asks of the desktop.
class recording_desktop : public conv_desktop {
public:
    void show_message(std::u16string_view title, std::u16string_view text) override {
        events += "message " + platform::to_utf8(title) + ": " + platform::to_utf8(text) + "\n";
    }
    // The handle is ignored; only whether the parent was switched off or on is recorded.
    void set_window_enabled(HWND, bool enabled) override { events += enabled ? "enable\n" : "disable\n"; }
    // Notes the wait, then really waits on the pid, so the helper has exited and written its log
    // before LaunchConverter returns and the log can be read without polling.
    platform::result<int> wait_for_exit(pid_t pid) override {
        events += "wait\n";
        return platform::wait_for_exit(pid);
    }
    // Runs the work on the calling thread after noting it; the modal test's expected events hold
    // no serve line, so its launches never come here.
    void run_while_serving(const std::function<void()>& work) override {
        events += "serve\n";
        work();
    }
    std::string events;
};

class LaunchConverterTest : public ConversionFixture {
protected:
    // The fake's log once it has written its closing line.
    std::vector<std::string> helper_arguments() {
        // Polls at most 500 times at 10 ms, about five seconds, since a non-modal launch returns
        // before the fake writes; the closing "--" line marks a complete record.
        for (int i = 0; i < 500 && !helper_log().ends_with("--\n"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return read_lines(helper_log_);
    }
};

TEST_F(LaunchConverterTest, NotModalStartsTheAssistantOnTheListFile) {
    const std::string list = registry_.dir() + "/my list.txt";
    std::ofstream(list) << "{}";
    const struct {
        const char* name;
        std::string line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"a bare path with a blank is one argument", list, {list, "--"}},
        {"a quoted path and a word", "\"" + list + "\" -x", {list, "-x", "--"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the log first means each case compares only the lines of its own launch: the
        // list path arrives unquoted, even with a blank, and a quoted path followed by a word
        // becomes two arguments.
        std::filesystem::remove(helper_log_);
        CConvUtils::LaunchConverter(platform::to_utf16(c.line).c_str(), false, nullptr);
        EXPECT_EQ(helper_arguments(), c.arguments);
    }
}

// Three refusals: a quoted list that does not exist, a 260-character line, and a plain line after
// InstallPath is deleted from the machine hive. The invalid-parameter line must appear at least
// twice, along with an [ERROR] tag.
TEST_F(LaunchConverterTest, ARejectedLineOrNoInstallFolderStartsNothing) {
    CConvUtils::LaunchConverter(u"\"/no/such/list.txt\"", false, nullptr);
    CConvUtils::LaunchConverter(std::u16string(260, u'a').c_str(), false, nullptr);
    temp_registry::store(platform::registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1", u"InstallPath",
                         std::nullopt);
    CConvUtils::LaunchConverter(u"/tmp/list.txt", false, nullptr);
    // Gives a helper that was wrongly started 200 ms to create its log before the absence is
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    EXPECT_FALSE(std::filesystem::exists(helper_log_));
    const std::string line = "ERROR: Invalid commandline parameter\n";
    const std::string diag = diag_text();
    const size_t first = diag.find(line);
    ASSERT_NE(first, std::string::npos) << diag;
    // Searching again from first + 1 demands a second occurrence of the same line.
    EXPECT_NE(diag.find(line, first + 1), std::string::npos) << diag;
    EXPECT_NE(diag.find("[ERROR]"), std::string::npos) << diag;
}

// The first launch has a parent, so it is disabled before the wait and enabled after the message;
// the second has none, so it records no disable or enable and logs a WARN alert instead, yet still
// waits and shows the message.
TEST_F(LaunchConverterTest, ModalSwitchesTheParentOffWaitsAndShowsTheCommandLine) {
    auto desktop = std::make_unique<recording_desktop>();
    recording_desktop& seen = *desktop;
    set_conv_desktop(std::move(desktop));
    set_user_dword(u"ShowDebugMessage", 1);
    const std::string list = registry_.dir() + "/list.txt";
    std::ofstream(list) << "{}";
    // Any non-null pointer works as the handle, since recording_desktop never uses its value.
    auto* parent = reinterpret_cast<HWND>(&seen);  // only handed back to the desktop

    CConvUtils::LaunchConverter(platform::to_utf16(list).c_str(), true, parent);
    CConvUtils::LaunchConverter(platform::to_utf16(list).c_str(), true, nullptr);
    set_conv_desktop(nullptr);

    // The message shows the assistant's path from InstallPath in quotes, followed by the list path
    // unquoted, with the title before the colon.
    const std::string shown = "message LaunchConverter: \"" + install_ + "zeltassist\" " + list + "\n";
    EXPECT_EQ(seen.events, "disable\nwait\n" + shown + "enable\n" + "wait\n" + shown);
    EXPECT_EQ(read_lines(helper_log_), (std::vector<std::string>{list, "--", list, "--"}));
    EXPECT_NE(diag_text().find("[WARN]"), std::string::npos);
    EXPECT_NE(diag_text().find("ALERT: LaunchConverter should be modal, but the parent window is invalid\n"),
              std::string::npos)
        << diag_text();
}

// Without a desktop the message is printed as title, colon and text with the newline turned into a
// blank; it appears only when forced or when the user's ShowDebugMessage DWORD is nonzero, and a
// text value counts as absent.
TEST_F(LaunchConverterTest, DebugMessageWithoutWindowsIsOneLineOnStandardError) {
    const struct {
        const char* name;
        std::optional<platform::registry_value> setting;
        bool force;
        bool shown;
    } cases[] = {
        {"no setting", std::nullopt, false, false},
        {"forced", std::nullopt, true, true},
        {"setting 0", platform::dword_value(0), false, false},
        {"setting 1", platform::dword_value(1), false, true},
        {"setting 7", platform::dword_value(7), false, true},
        {"a text setting counts as absent", platform::text_value(u"1"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_registry::store(platform::registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1", u"ShowDebugMessage",
                             c.setting);
        // A fresh capture for each case truncates the file, and text() restores stderr before the
        // next iteration starts.
        captured_stderr err(registry_.dir() + "/stderr");
        CConvUtils::ShowDebugMessage(u"Title", u"two\nlines", c.force);
        EXPECT_EQ(err.text(), c.shown ? "Title: two lines\n" : "");
    }
}

}  // namespace

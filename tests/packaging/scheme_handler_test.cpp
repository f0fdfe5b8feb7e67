// The link handler as installed: once the desktop entry is in the desktop
// database, xdg-open hands a zeltgateway: URL to the program the entry
// names, as its one argument: a recording stand-in shows the argument
// vector, and the staged gateway itself runs the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/packaging/installed_suite.h"
#include "tests/support/read_lines.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr char scheme_type[] = "x-scheme-handler/zeltgateway";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class SchemeHandler : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(suite_.folder.empty());
        // The staged tree's entry names the program where it will live, not
        // where it was staged; the user's copy of the entry differs only in
        // the program it starts: the recording stand-in.
        fs::create_directories(dir_ + "/data/applications");
        const std::string entry = read_whole_file(installed_entry());
        ASSERT_FALSE(entry.empty());
        std::ofstream(dir_ + "/data/applications/zeltgateway.desktop")
            << replaced(entry, std::string(INSTALL_FOLDER) + "/ZeltGateWay", ARGV_RECORDER);
    }

    std::string installed_entry() const { return suite_.staged("/usr/local/share/applications/zeltgateway.desktop"); }

    // A desktop session without a known desktop, so xdg-open takes its
    // freedesktop road; every XDG folder is the test's own or the staged tree's.
    std::vector<std::string> environment() const {
        std::vector<std::string> env = plain_environment(dir_);
        env.insert(env.end(), {
                                  "DISPLAY=:99",
                                  "XDG_DATA_HOME=" + dir_ + "/data",
                                  "XDG_DATA_DIRS=" + suite_.staged("/usr/local/share"),
                                  "XDG_CONFIG_HOME=" + dir_ + "/config",
                                  "XDG_CONFIG_DIRS=" + dir_ + "/etc-xdg",
                                  "ARGV_RECORD=" + dir_ + "/arguments",
                              });
        return env;
    }

    std::string default_handler() const {
        const finished_run query = run_program({"/usr/bin/xdg-mime", "query", "default", scheme_type}, environment());
        return query.out;
    }

    const installed_suite& suite_ = installed_suite::get();
    temp_folder scratch_{"scheme-handler"};
    const std::string& dir_ = scratch_.path();
};

TEST_F(SchemeHandler, XdgOpenPassesTheWholeUrlAsTheOneArgument) {
    // What the post-install step does for everybody.
    const std::string applications = suite_.staged("/usr/local/share/applications");
    const finished_run registered = run_program({"/usr/bin/update-desktop-database", applications}, environment());
    ASSERT_EQ(registered.status, 0) << registered.err;
    const std::vector<std::string> cache = read_lines(applications + "/mimeinfo.cache");
    EXPECT_NE(std::find(cache.begin(), cache.end(), std::string(scheme_type) + "=zeltgateway.desktop;"), cache.end());
    EXPECT_EQ(default_handler(), "zeltgateway.desktop\n");

    const std::string urls[] = {
        "zeltgateway://CP&LocalDMS&/srv/dms?7&DB&1001.1?1002.1",
        "zeltgateway://CWA&LocalDMS&/srv/my documents?0&L&1000.1",
        "zeltgateway://CP&x&/a'b\"c$HOME`id`;|*?1&L&1000",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        fs::remove(dir_ + "/arguments");
        const finished_run open = run_program({"/usr/bin/xdg-open", url}, environment());
        EXPECT_EQ(open.status, 0) << open.err;
        EXPECT_EQ(read_lines(dir_ + "/arguments"), std::vector<std::string>{url});
    }
}

TEST_F(SchemeHandler, TheInstalledGatewayRunsTheLinkItWasGiven) {
    // The entry as installed, starting the staged program itself. The real
    // gateway opens an offscreen desktop; the link names a connector that
    // does not exist, so no question waits for an answer, the run says on
    // standard error that nothing was done, and its records show what it
    // received.
    const std::string entry = read_whole_file(installed_entry());
    std::ofstream(dir_ + "/data/applications/zeltgateway.desktop")
        << replaced(entry, std::string(INSTALL_FOLDER) + "/ZeltGateWay", suite_.folder + "/ZeltGateWay");
    std::vector<std::string> env = environment();
    env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "VEXAL_LOG=85", "VEXAL_LOG_FILE=" + dir_ + "/records",
                           "ZENTRIK_REGISTRY_DIR=" + dir_, "TMPDIR=" + dir_});
    const finished_run open =
        run_program({"/usr/bin/xdg-open", "zeltgateway://CP&NoSuchDMS&/srv/my dms?7&DB&1001.1"}, env);
    EXPECT_NE(open.err.find("ZeltGateWay: DB!1001.1: no connector called 'NoSuchDMS' is installed"), std::string::npos)
        << open.err;
    const std::string records = read_whole_file(dir_ + "/records");
    EXPECT_NE(records.find(R"(DMS_connector_handler::get_file_info("NoSuchDMS", "/srv/my dms", )"
                           R"("{"customer":"7","id":"DB!1001.1","library":"DB"}"))"),
              std::string::npos)
        << records;
}

}  // namespace

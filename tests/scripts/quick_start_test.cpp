// The README's quick start as a new user meets it: a fresh clone, set up by
// root, then the demo run by an ordinary user who owns nothing of the
// clone. Without a display the demo prints its links and ends; the store is
// in a folder of that user's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/second_user.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Root's environment for the set-up. A compiler cache of this machine, when
// the tests have one, serves the clone as well: it sees the clone's paths
// relative to the clone, as the build it came with sees its own.
std::vector<std::string> setup_environment(const std::string& home, const std::string& clone) {
    std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + home, "LANG=C.UTF-8"};
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if ((variable.starts_with("CCACHE_") && !variable.starts_with("CCACHE_BASEDIR=")) ||
            variable.starts_with("CMAKE_C_COMPILER_LAUNCHER=") || variable.starts_with("CMAKE_CXX_COMPILER_LAUNCHER="))
            env.push_back(variable);
    }
    env.push_back("CCACHE_BASEDIR=" + clone);
    return env;
}

// What a build made for the tests and benchmarks: programs in their
// folders, and the tests that land beside the suite's programs.
std::vector<std::string> test_programs_of(const std::string& build) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const std::string folder : {"/tests", "/bench"}) {
        for (const auto& entry : fs::recursive_directory_iterator(build + folder, ignored)) {
            if (entry.is_regular_file(ignored) && ::access(entry.path().c_str(), X_OK) == 0)
                found.push_back(entry.path());
        }
    }
    for (const auto& entry : fs::directory_iterator(build + "/bin", ignored)) {
        if (entry.path().filename().string().ends_with("_test"))
            found.push_back(entry.path());
    }
    return found;
}

TEST(QuickStart, RootSetsUpAFreshCloneAndANewUserRunsTheDemo) {
    const second_user user;
    if (!user.available())
        GTEST_SKIP() << user.why();
    if (!fs::exists(std::string(SOURCE_DIR) + "/.git"))
        GTEST_SKIP() << SOURCE_DIR " is not a git checkout to clone";
    const temp_folder folder("quick-start");
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);  // the user reaches the clone, as in /home or /opt
    const std::string clone = folder.path() + "/zentrik";
    const std::string root_home = folder.path() + "/root-home";
    fs::create_directory(root_home);

    // The committed tree, as `git clone` gives it to anyone.
    program_run cloned({"/usr/bin/git", "clone", "--quiet", SOURCE_DIR, clone},
                       {"PATH=/usr/bin:/bin", "HOME=" + root_home});
    ASSERT_EQ(cloned.finish(), 0) << cloned.errors();

    {
        SCOPED_TRACE("scripts/setup as root");
        program_run setup({"/bin/bash", clone + "/scripts/setup"}, setup_environment(root_home, clone),
                          std::chrono::minutes(40));  // the programs' build, from nothing on a busy machine
        ASSERT_EQ(setup.finish(), 0) << setup.output() << setup.errors();
        EXPECT_FALSE(contains(setup.output() + setup.errors(), "warning:")) << setup.output() << setup.errors();
        for (const char* program : {"ZeltGateWay", "zdms", "zreg", "drennet", "PdfEngine.so", "RepolinkManager.so"})
            EXPECT_TRUE(fs::exists(clone + "/build/bin/" + program)) << program;
        EXPECT_EQ(test_programs_of(clone + "/build"), std::vector<std::string>{});
    }

    const std::string home = folder.path() + "/home";
    fs::create_directories(home + "/run");
    for (const std::string& path : {home, home + "/run"})
        ASSERT_EQ(::chown(path.c_str(), user.uid(), user.gid()), 0);
    SCOPED_TRACE("scripts/demo as a new user");
    program_run demo(user.as_user({"/bin/bash", clone + "/scripts/demo"}),
                     {"PATH=/usr/bin:/bin", "HOME=" + home, "XDG_RUNTIME_DIR=" + home + "/run", "LANG=C.UTF-8"},
                     std::chrono::minutes(5));  // three LibreOffice runs on a busy machine
    ASSERT_EQ(demo.finish(), 0) << demo.output() << demo.errors();
    EXPECT_EQ(demo.errors(), "");

    const std::string theirs = home + "/.local/share/zentrik/demo";
    const std::string store = theirs + "/store";
    for (const std::string& line :
         {"The demo's store, samples and settings go into " + theirs + "\n",
          std::string("Writing the letter (Letter.docx) with LibreOffice...\n"),
          std::string("Writing the table (Quarterly figures.odt)...\n"),
          std::string("Writing the drawing (Gateway drawing.png)...\n"),
          std::string("Keeping the three in a new document store...\n"),
          "Create one PDF (the letter):\n  zeltgateway://CP&LocalDMS&" + store + "?0&Demo&1000.1\n",
          std::string("No display here, so nothing is opened")})
        EXPECT_TRUE(contains(demo.output(), line)) << line << "\n" << demo.output();
    struct stat owner {};
    ASSERT_EQ(::stat((store + "/catalogue.db").c_str(), &owner), 0);
    EXPECT_EQ(owner.st_uid, user.uid());
    program_run check(user.as_user({clone + "/build/bin/zdms", "check", store}), {"PATH=/usr/bin:/bin", "HOME=" + home});
    EXPECT_EQ(check.finish(), 0) << check.errors();
    EXPECT_EQ(check.output(), store + ": 3 versions, 3 content files: ok\n");
}

}  // namespace

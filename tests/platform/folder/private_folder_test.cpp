/*
 * Tests make_private_folder, which creates a folder and any missing parents with mode 0700, or
 * accepts an existing real folder of this user after cutting its mode to 0700. It refuses files,
 * links, paths through a file and folders of other users. It also tests user_temp_folder, which
 * names a folder after the effective uid under TMPDIR. When that name is taken by a link, a file
 * or another user's folder, it uses a folder under XDG_RUNTIME_DIR if that is set, or else a new
 * name made of the taken one plus a dash. Two calls in a row give the same folder and just one
 * notice through the hook set by set_temp_folder_notice.
 */
#include "platform/folder/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

class PrivateFolder : public ::testing::Test {
protected:
    temp_folder folder_{"private-folder"};
    const std::string dir_ = folder_.path();
};

TEST_F(PrivateFolder, IsMadeForThisUserOnlyAndAcceptedAgain) {
    // The second path has two missing parents, so parents are made too. The second call shows that
    // an existing private folder is accepted.
    for (const std::string& path : {dir_ + "/trace", dir_ + "/missing/parents/trace"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(platform::make_private_folder(path).ok());
        // lstat rather than stat, so a link would show up as a link and not as its target.
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_TRUE(platform::make_private_folder(path).ok());
    }
}

TEST_F(PrivateFolder, AnOwnFolderOthersMayWriteToIsMadeOursAlone) {
    // Each mode lets the group, others, or both write, and 01777 also sets the sticky bit; all of
    // them must end up exactly 0700.
    for (mode_t mode : {0777, 0770, 0703, 01777}) {
        SCOPED_TRACE(mode);
        const std::string path = dir_ + "/trace";
        std::filesystem::remove_all(path);
        // The mode is set with chmod because mkdir's mode is reduced by the umask.
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);

        ASSERT_TRUE(platform::make_private_folder(path).ok());
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
}

TEST_F(PrivateFolder, RefusesWhatIsNotARealFolderOfThisUser) {
    std::ofstream(dir_ + "/file") << "x";
    std::filesystem::create_directory(dir_ + "/real");
    std::filesystem::create_directory_symlink(dir_ + "/real", dir_ + "/link");
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"a file", dir_ + "/file"},
        {"a link to a folder", dir_ + "/link"},
        {"a file on the way", dir_ + "/file/trace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(platform::make_private_folder(c.path).ok());
    }
}

TEST_F(PrivateFolder, RefusesAFolderOwnedByAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    const std::string path = dir_ + "/planted";
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    const auto made = platform::make_private_folder(path);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().code, EPERM);
}

TEST_F(PrivateFolder, OwnFolderWithOtherPermissionsIsTightened) {
    const std::string path = dir_ + "/open";
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    // As above, chmod makes the mode 0755 whatever the umask is.
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    ASSERT_TRUE(platform::make_private_folder(path).ok());
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(PrivateFolder, UserTempFolderIsPerUserUnderTmpdir) {
    // The expected tail is the name with the effective uid, ending in a slash.
    const std::string expected = "/zentrik-" + std::to_string(::geteuid()) + "/";
    const struct {
        const char* name;
        std::string tmpdir;
        std::string folder;
    } cases[] = {
        {"TMPDIR", dir_ + "/tmp", dir_ + "/tmp" + expected},
        {"trailing slashes", dir_ + "/tmp2//", dir_ + "/tmp2" + expected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
        const auto folder = platform::user_temp_folder();
        ::unsetenv("TMPDIR");
        ASSERT_TRUE(folder.ok()) << folder.error().text();
        EXPECT_EQ(folder.value(), c.folder);
        struct stat st {};
        ASSERT_EQ(::lstat(c.folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
}

// notices collects every line given to the hook; each round clears it before calling.
std::vector<std::string> notices;

void take_notice(const std::string& line) {
    notices.push_back(line);
}

// Whether `path` is a real folder of this user that only this user may enter.
::testing::AssertionResult private_to_us(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) < 0)
        return ::testing::AssertionFailure() << path << " is missing";
    // Type, owner and the exact permission bits all come from lstat, so a link fails the check.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700)
        return ::testing::AssertionFailure() << path << " is not a private folder of ours";
    return ::testing::AssertionSuccess();
}

// Another user may take the usual name first: the folder is then never
// used, and the notice says what is wrong and what is used instead.
TEST_F(PrivateFolder, ATakenUserTempFolderIsNeverUsed) {
    // The hook is removed again at the end so that later tests do not write into notices.
    platform::set_temp_folder_notice(take_notice);
    const std::string own = "zentrik-" + std::to_string(::geteuid());
    std::filesystem::create_directory(dir_ + "/real");
    const struct {
        const char* name;
        void (*plant)(const std::string& taken, const std::string& dir);
        const char* why;
        bool needs_root;
    } cases[] = {
        {"a link to a folder",
         [](const std::string& taken, const std::string& dir) {
             std::filesystem::create_directory_symlink(dir + "/real", taken);
         },
         " is a symbolic link", false},
        {"a file", [](const std::string& taken, const std::string&) { std::ofstream(taken) << "x"; },
         " is not a folder", false},
        {"a folder of another user",
         [](const std::string& taken, const std::string&) {
             ::mkdir(taken.c_str(), 0700);
             // An ASSERT inside this lambda ends only the lambda when it fails, not the test.
             ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
         },
         " belongs to user ", true},
    };
    int round = 0;
    for (const auto& c : cases) {
        // The root-only case is skipped with a printed note instead of GTEST_SKIP, so the other
        // cases still run.
        if (c.needs_root && ::geteuid() != 0) {
            std::cout << "skipped \"" << c.name << "\": only root can give a folder to another user\n";
            continue;
        }
        for (const bool runtime : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (runtime ? ", with a runtime folder" : ", without a runtime folder"));
            // Numbering the rounds gives each run its own TMPDIR and runtime folder, so a name
            // taken in one round cannot affect the next.
            const std::string tmpdir = dir_ + "/tmp" + std::to_string(++round);
            const std::string taken = tmpdir + "/" + own;
            std::filesystem::create_directory(tmpdir);
            c.plant(taken, dir_);
            const std::string runtime_dir = dir_ + "/runtime" + std::to_string(round);
            ::mkdir(runtime_dir.c_str(), 0700);
            ::setenv("TMPDIR", tmpdir.c_str(), 1);
            if (runtime)
                ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
            else
                ::unsetenv("XDG_RUNTIME_DIR");
            notices.clear();

            // Two calls with the same environment check that the result is stable and that the
            // notice is given once.
            const auto first = platform::user_temp_folder();
            const auto second = platform::user_temp_folder();
            ::unsetenv("TMPDIR");
            ::unsetenv("XDG_RUNTIME_DIR");

            ASSERT_TRUE(first.ok()) << first.error().text();
            ASSERT_TRUE(second.ok()) << second.error().text();
            const std::string& folder = first.value();
            if (runtime)
                EXPECT_EQ(folder, runtime_dir + "/zentrik/");
            else
                EXPECT_EQ(folder.rfind(taken + "-", 0), 0u) << folder;
            EXPECT_EQ(second.value(), folder) << "one folder for the whole process";
            EXPECT_TRUE(private_to_us(folder));
            // real stays empty, so the link planted in the first case was never followed.
            EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/real")) << "nothing reached the link's target";
            ASSERT_EQ(notices.size(), 1u) << "one notice";
            // The notice names the taken path followed by the reason, for example " is a symbolic
            // link", and then the folder used instead.
            EXPECT_NE(notices[0].find(taken + c.why), std::string::npos) << notices[0];
            EXPECT_NE(notices[0].find("using " + folder + " instead"), std::string::npos) << notices[0];
        }
    }
    platform::set_temp_folder_notice(nullptr);
}

// The attack itself: root takes the usual name of user nobody, whose
// conversions must still find a folder of their own.
TEST_F(PrivateFolder, AnotherUserCannotTakeOurTempFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can act as a second user here";
    constexpr uid_t victim = 65534;
    // dir_ is opened to 0755 so that the child, running under another uid, can reach the shared
    // folder inside it.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const std::string tmpdir = dir_ + "/shared";
    ASSERT_EQ(::mkdir(tmpdir.c_str(), 0700), 0);
    // The shared folder gets 01777, and root then makes the usual name for uid 65534, so that name
    // belongs to root.
    ASSERT_EQ(::chmod(tmpdir.c_str(), 01777), 0);
    const std::string taken = tmpdir + "/zentrik-" + std::to_string(victim);
    ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_fds[0]);
        // setgid has to come before setuid, because once root is given up the process can no
        // longer change its group.
        if (::setgid(victim) < 0 || ::setuid(victim) < 0)
            ::_exit(2);
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        const auto folder = platform::user_temp_folder();
        // The child sends its folder or error text through the pipe and exits 0 only if it got a
        // folder and wrote it all. _exit keeps the child from running the parent's exit handlers
        // and test teardown.
        const std::string said = folder.ok() ? folder.value() : folder.error().text();
        const bool written = ::write(pipe_fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(folder.ok() && written ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(got));
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;

    // The child got a new name beside the taken one, owned by its own uid and with mode 0700.
    EXPECT_EQ(said.rfind(taken + "-", 0), 0u) << said;
    struct stat st {};
    ASSERT_EQ(::lstat(said.c_str(), &st), 0) << said;
    EXPECT_EQ(st.st_uid, victim);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

}  // namespace

// Files of uploads and cache folders of processes that died: listed by
// `zdms check`, removed by the next process that can tell the owner is
// dead, and never while the owner lives. A live owner is played by a child
// holding the entry's lock, a dead one by the same child killed.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/fd/unique_fd.h"
#include "suite/RepolinkManager/local_dms/store.h"
#include "tests/suite/RepolinkManager/manager_library.h"
#include "tests/suite/RepolinkManager/store_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/read_whole_file.h"

namespace {

// A child process holding the file or folder `path` locked, as a live
// owner does, until it is killed, as an owner dies.
class lock_holder {
public:
    explicit lock_holder(const std::string& path) {
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe after fork: the test may have threads.
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        // Holding once a probe of ours cannot take the lock (a probe that
        // wins only delays the child by a moment).
        for (int tries = 0; tries < 30000 && pid_ > 0 && !held(path) && ::waitpid(pid_, nullptr, WNOHANG) == 0;
             ++tries) {
            const timespec one_ms{0, 1000000};
            ::nanosleep(&one_ms, nullptr);
        }
    }
    ~lock_holder() { die(); }

    void die() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    static bool held(const std::string& path) {
        const platform::unique_fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid())
            return false;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            ::flock(fd.get(), LOCK_UN);
            return false;
        }
        return true;
    }

private:
    pid_t pid_ = -1;
};

class LeftoversTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CACHE_HOME", cache().c_str(), 1);
        std::filesystem::create_directories(dms_cache());
    }
    void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

    std::string cache() const { return store_.folder() + "/cache"; }
    std::string dms_cache() const { return cache() + "/zentrik/dms"; }
    std::string content() const { return store_.store_path() + "/content"; }

    program_run zdms(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {ZDMS_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return program_run(argv, {"PATH=/usr/bin:/bin", "XDG_CACHE_HOME=" + cache()});
    }

    std::string zdms_add(const std::string& name) {
        program_run added = zdms({"add", store_.store_path(), "DB", store_.file(name, name)});
        EXPECT_EQ(added.finish(), 0) << added.errors();
        return added.output();
    }

    store_fixture store_;
};

TEST_F(LeftoversTest, UploadFilesOfDeadUploadsGoWithTheNextUpload) {
    const std::string dead = content() + "/.upload-dead01";
    write_file(dead, "half an upload");
    const std::string live = content() + "/.upload-live01";
    write_file(live, "an upload under way");
    lock_holder holder(live);
    ASSERT_TRUE(lock_holder::held(live));

    program_run check = zdms({"check", store_.store_path()});
    EXPECT_EQ(check.finish(), 0) << check.errors();
    EXPECT_EQ(check.output(), "left behind: content/.upload-dead01: the file of an upload that died\n" +
                                  store_.store_path() +
                                  ": 0 versions, 0 content files, 1 left by processes that died (harmless; the next "
                                  "upload or open removes them): ok\n");

    EXPECT_EQ(zdms_add("a.txt"), "DB!1000.1\n");
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(live)) << "removed while its upload lives";

    holder.die();
    EXPECT_EQ(zdms_add("b.txt"), "DB!1001.1\n");
    EXPECT_FALSE(std::filesystem::exists(live));
    program_run clean = zdms({"check", store_.store_path()});
    EXPECT_EQ(clean.finish(), 0);
    EXPECT_EQ(clean.output(), store_.store_path() + ": 2 versions, 2 content files: ok\n");
}

TEST_F(LeftoversTest, CacheFoldersOfDeadProcessesGoWithTheNextOpen) {
    const std::string dead = dms_cache() + "/open-dead";
    std::filesystem::create_directory(dead);
    write_file(dead + "/Letter.docx", "a copy nobody closed");
    ::chmod((dead + "/Letter.docx").c_str(), 0444);
    const std::string live = dms_cache() + "/open-live";
    std::filesystem::create_directory(live);
    write_file(live + "/Figures.xlsx", "a copy in use");
    lock_holder holder(live);
    ASSERT_TRUE(lock_holder::held(live));
    ASSERT_EQ(zdms_add("Report.txt"), "DB!1000.1\n");

    program_run check = zdms({"check", store_.store_path()});
    EXPECT_EQ(check.finish(), 0) << check.errors();
    EXPECT_NE(check.output().find("left behind: " + dead + ": the copy of a document opened by a process that died\n"),
              std::string::npos)
        << check.output();
    EXPECT_EQ(check.output().find("open-live"), std::string::npos) << check.output();

    manager_library library(REPOLINK_MANAGER_PATH);
    const auto support = library.local_dms();
    zentrik::bstr id;
    ASSERT_EQ(support->SelectDocItem(bstr_of(store_.store_path()).get(),
                                     bstr_of(reference_json("0", "DB!1000.1", "DB")).get(), id.put()),
              S_OK);
    ASSERT_EQ(support->DocOpen(id.get(), Repolink::OPEN_READONLY), S_OK);
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_EQ(read_whole_file(live + "/Figures.xlsx"), "a copy in use");

    holder.die();
    ASSERT_EQ(library.connector(0)->CloseDocument(id.get(), 0), S_OK);
    ASSERT_EQ(support->DocOpen(id.get(), Repolink::OPEN_READONLY), S_OK);
    EXPECT_FALSE(std::filesystem::exists(live));
}

}  // namespace

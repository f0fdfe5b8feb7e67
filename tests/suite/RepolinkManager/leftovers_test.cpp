// Files of uploads and cache folders of processes that died: listed by
// `zdms check`, removed by the next process that can tell the owner is
// dead, and never while the owner lives. A live owner is played by a child
// holding the entry's lock, a dead one by the same child killed. Content
// files of writers killed before their row was in: counted by `zdms check`,
// removed by a later writer once an hour old, never while their writer
// lives.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/fd/unique_fd.h"
#include "platform/sha256/sha256.h"
#include "platform/sqlite/sqlite_db.h"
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

// The catalogue's write lock, held as a slow writer holds it: a writer
// that has placed its content waits for it before its row goes in.
class catalogue_writer {
public:
    explicit catalogue_writer(const std::string& store) {
        auto db = platform::sqlite_db::open(store + "/catalogue.db", SQLITE_OPEN_READWRITE);
        EXPECT_TRUE(db.ok()) << db.error().text();
        db_ = std::move(db.value());
        auto begun = platform::sqlite_transaction::begin(*db_);
        EXPECT_TRUE(begun.ok()) << begun.error().text();
        transaction_ = std::move(begun.value());
    }
    void release() { transaction_.reset(); }

private:
    std::unique_ptr<platform::sqlite_db> db_;
    std::unique_ptr<platform::sqlite_transaction> transaction_;
};

// Waits (within a safety net) until `path` exists: a writer has placed it.
bool appears(const std::string& path) {
    for (int tries = 0; tries < 3000; ++tries) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void make_older(const std::string& path, std::chrono::minutes age) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

TEST_F(LeftoversTest, ContentOfKilledWritersIsCountedAndSweptOnceAnHourOld) {
    const struct {
        const char* name;
        std::string bytes;
        std::chrono::minutes age;  // given to its file after the kill
        bool swept;                // by the next writer
    } writers[] = {
        {"an hour and more", std::string(3000, 'a'), std::chrono::minutes(61), true},
        {"a day", std::string(5000, 'b'), std::chrono::minutes(24 * 60), true},
        {"younger than an hour", std::string(7000, 'c'), std::chrono::minutes(50), false},
    };
    catalogue_writer slow(store_.store_path());
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        program_run writer = zdms({"add", store_.store_path(), "DB", store_.file(w.name, w.bytes)});
        ASSERT_TRUE(appears(content() + "/" + platform::sha256_hex(w.bytes)));
        writer.send_signal(SIGKILL);
        EXPECT_EQ(writer.finish(), 128 + SIGKILL);
    }
    slow.release();

    program_run check = zdms({"check", store_.store_path()});
    EXPECT_EQ(check.finish(), 0) << check.errors();
    EXPECT_EQ(check.output(),
              "content files no row uses: 3, 14.6 KiB (the next upload removes those older than an hour)\n" +
                  store_.store_path() + ": 0 versions, 3 content files: ok\n");

    // Just left: a writer keeps them, as their age says nothing yet.
    EXPECT_EQ(zdms_add("first.txt"), "DB!1000.1\n");
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const std::string file = content() + "/" + platform::sha256_hex(w.bytes);
        EXPECT_TRUE(std::filesystem::exists(file));
        make_older(file, w.age);
    }
    EXPECT_EQ(zdms_add("second.txt"), "DB!1001.1\n");
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(std::filesystem::exists(content() + "/" + platform::sha256_hex(w.bytes)), !w.swept);
    }
    program_run after = zdms({"check", store_.store_path()});
    EXPECT_EQ(after.finish(), 0) << after.errors();
    EXPECT_EQ(after.output(),
              "content files no row uses: 1, 6.8 KiB (the next upload removes those older than an hour)\n" +
                  store_.store_path() + ": 2 versions, 3 content files: ok\n");
}

TEST_F(LeftoversTest, ContentOfAWriterThatLivesIsNeverSwept) {
    // A writer that has placed its content and waits to record it, its file
    // made to look old; a second writer comes and goes meanwhile.
    const std::string waiting_bytes(4000, 'w');
    const std::string waiting_file = content() + "/" + platform::sha256_hex(waiting_bytes);
    catalogue_writer slow(store_.store_path());
    program_run waiting = zdms({"add", store_.store_path(), "DB", store_.file("waiting.txt", waiting_bytes)});
    ASSERT_TRUE(appears(waiting_file));
    make_older(waiting_file, std::chrono::minutes(120));

    const std::string other_bytes = "another document";
    program_run other = zdms({"add", store_.store_path(), "DB", store_.file("other.txt", other_bytes)});
    ASSERT_TRUE(appears(content() + "/" + platform::sha256_hex(other_bytes)));
    EXPECT_TRUE(std::filesystem::exists(waiting_file));
    slow.release();
    EXPECT_EQ(waiting.finish(), 0) << waiting.errors();
    EXPECT_EQ(other.finish(), 0) << other.errors();

    EXPECT_TRUE(std::filesystem::exists(waiting_file));
    program_run check = zdms({"check", store_.store_path()});
    EXPECT_EQ(check.finish(), 0) << check.errors();
    EXPECT_EQ(check.output(), store_.store_path() + ": 2 versions, 2 content files: ok\n");
}

}  // namespace

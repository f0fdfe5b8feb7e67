// The logger's files under attack or mishap: its trace folder, the ring
// files planted or cut short, and log paths that lead elsewhere. Each case
// ends with a sound outcome and a logger that works or ends cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "platform/filelock/file_lock.h"
#include "platform/process/process.h"
#include "tests/tracyard/logger/logger_fixture.h"
#include "tracyard/ring/ring_layout.h"

namespace {

using Files = LoggerFixture;

// Keeps only the set-id, sticky and rwx bits of the path itself, since lstat does not follow a
// link. A path lstat cannot read gives 0. For example, a folder chmodded to 01777 gives 01777, and
// 01777 & 022 is 022.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Each pass gives the trace folder a mode that lets group or others write into it. The last mode,
// 01777, also sets the sticky bit, as /tmp has. The logger is started by the writer and must clear
// both write bits, which is why the check masks with 022. It must also still log normally. The
// folder and the log are removed first, so every pass expects a log that begins with a fresh BOM.
TEST_F(Files, ATraceFolderOthersMayWriteToIsMadePrivateAndUsed) {
    for (mode_t mode : {0777, 0770, 01777}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove_all(trace_dir_);
        std::filesystem::remove(log_path_);
        // The folder is made private and then chmodded, because mkdir's mode is filtered by the
        // umask while chmod sets the exact bits wanted.
        ASSERT_EQ(::mkdir(trace_dir_.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(trace_dir_.c_str(), mode), 0);
        // The pid is kept outside the block because the writer is destroyed at the block's end,
        // and only then can the logger end and be waited for.
        pid_t logger = 0;
        {
            // The writer exists only inside this block. Its destruction is what lets the logger
            // see its writer gone and exit with 0.
            auto writer = start_writer(0x700);
            ASSERT_TRUE(writer.ok()) << writer.error().text();
            logger = *writer.value().logger_pid();
            EXPECT_EQ(mode_of(trace_dir_) & 022, 0u) << "nobody else may write there any more";
            ASSERT_TRUE(writer.value().write(u"row\n").ok());
        }
        EXPECT_EQ(wait_exit(logger), 0);
        EXPECT_EQ(log(), bom + started + "row\r\n" + stopped);
    }
}

// Each case plants one ring object before the logger runs for identifier 7A1. The logger must then
// exit with 1 and leave the planted object's type and permissions as they were. It must also
// create nothing through a link and never create its window file.
TEST_F(Files, RingFilesOthersCouldReadOrThatAreNoFilesAreRefused) {
    const std::string id = "7A1";
    const std::string header = trace_dir_ + "/Wmt_ZovLog_HeaderMMF_" + id;
    const std::string data = trace_dir_ + "/Wmt_ZovLog_DataMMF_" + id;
    const std::string saving = trace_dir_ + "/Wmt_ZovLog_SavingLock_" + id;
    // Returns a callable that captures path, size and mode by value. This way the planting happens
    // inside the loop, after the folder is made again. The chmod after writing gives the exact
    // mode whatever the umask is.
    const auto plant_file = [](const std::string& path, std::size_t size, mode_t mode) {
        return [=] {
            std::ofstream(path) << std::string(size, 'p');
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        };
    };
    const struct {
        const char* name;
        std::string planted;
        std::function<void()> plant;
    } cases[] = {
        {"a header others can read", header, plant_file(header, 256, 0644)},
        {"a data ring the group can read", data, plant_file(data, 1048576, 0640)},
        {"an event others can write", saving, plant_file(saving, 4, 0602)},
        {"a FIFO as the data ring", data, [&] { ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0); }},
        {"a link as the header", header, [&] { std::filesystem::create_symlink(dir_ + "/elsewhere", header); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(trace_dir_);
        ASSERT_EQ(::mkdir(trace_dir_.c_str(), 0700), 0);
        c.plant();
        // symlink_status does not follow links, so in the link case it records the link itself and
        // not its target, which does not exist.
        const auto before = std::filesystem::symlink_status(c.planted);

        // The lock name spells the identifier in upper case, padded to four digits, so 7A1 becomes
        // 07A1, as a writer would hold it. The logger is started directly with the identifier, so
        // only the planted object decides the outcome. The lock goes out of scope at the end of
        // each pass.
        auto lock = platform::held_file_lock::acquire(trace_dir_ + "/Wmt_ZovLog_InstanceLock_07A1");
        ASSERT_TRUE(lock.ok()) << lock.error().text();
        const auto pid = platform::spawn({TRACYARD_PATH, id});
        ASSERT_TRUE(pid.ok());
        EXPECT_EQ(wait_exit(pid.value()), 1);
        EXPECT_EQ(std::filesystem::symlink_status(c.planted).type(), before.type());
        EXPECT_EQ(std::filesystem::symlink_status(c.planted).permissions(), before.permissions());
        // This is the link case's target: opening the header through the link would have created
        // it.
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/elsewhere"));
        EXPECT_FALSE(std::filesystem::exists(trace_dir_ + "/Wmt_ZovLog_HiddenWindow_" + id)) << "no window opened";
    }
}

// A folder shaped like /tmp holds a symlink and a hard link that both lead to the victim file.
// Refused paths must end the logger with 1. Accepted paths must end it with 0, with the log
// written to the named file. After every case the victim must still read "precious\n".
TEST_F(Files, LogPathsThatLeadElsewhereAreRefusedAndTheUsersOwnLinksFollowed) {
    const std::string shared = dir_ + "/shared";  // as /tmp is
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    // chmod after mkdir, because the umask would strip the world-write and sticky bits from
    // mkdir's mode.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string victim = dir_ + "/victim";
    std::ofstream(victim) << "precious\n";
    std::filesystem::create_symlink(victim, shared + "/planted-link.log");
    // lstat shows a hard link as a plain regular file; only its link count of 2 sets it apart from
    // a new file.
    std::filesystem::create_hard_link(victim, shared + "/planted-hard-link.log");
    ASSERT_EQ(::mkfifo((dir_ + "/fifo.log").c_str(), 0600), 0);
    const std::string own_target = dir_ + "/real.log";
    // This link sits in dir_, not in the shared folder. Its target does not exist yet, so in the
    // last case it is the logger that creates real.log.
    std::filesystem::create_symlink(own_target, dir_ + "/own-link.log");
    const struct {
        const char* name;
        std::string log_path;
        int status;           // the logger's
        std::string written;  // the file that then holds the log; "" for none
    } cases[] = {
        {"a link planted in a shared folder", shared + "/planted-link.log", 1, ""},
        {"a hard link planted in a shared folder", shared + "/planted-hard-link.log", 1, ""},
        {"a FIFO", dir_ + "/fifo.log", 1, ""},
        {"a folder", dir_, 1, ""},
        {"a new file in a shared folder", shared + "/new.log", 0, shared + "/new.log"},
        {"the user's own link", dir_ + "/own-link.log", 0, own_target},
    };
    // Pre-incremented, so the six cases run as instances 0x721 to 0x726, each one distinct.
    std::uint32_t instance = 0x720;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // start_writer passes this path to the logger, and it is also the path log() would read.
        log_path_ = c.log_path;
        pid_t logger = 0;
        {
            auto writer = start_writer(++instance);
            ASSERT_TRUE(writer.ok()) << writer.error().text();
            logger = *writer.value().logger_pid();
            // A row is written only where the path is expected to be kept. For refused paths the
            // logger is already on its way to exit 1.
            if (c.status == 0)
                ASSERT_TRUE(writer.value().write(u"row\n").ok());
        }
        EXPECT_EQ(wait_exit(logger), c.status);
        if (!c.written.empty())
            EXPECT_EQ(read_whole_file(c.written), bom + started + "row\r\n" + stopped);
        EXPECT_EQ(read_whole_file(victim), "precious\n");
    }
}

// The log path is a link to first.log. After the first row, the link is pointed at other.log.
// Since the logger reopens its file at every idle pass, row two must still reach first.log, and
// other.log must never appear.
TEST_F(Files, ALinkSwappedUnderARunningLoggerLeadsNowhereElse) {
    const std::string first = dir_ + "/first.log";
    const std::string link = dir_ + "/current.log";
    std::filesystem::create_symlink(first, link);
    log_path_ = link;
    pid_t logger = 0;
    {
        auto writer = start_writer(0x730);
        ASSERT_TRUE(writer.ok()) << writer.error().text();
        logger = *writer.value().logger_pid();
        ASSERT_TRUE(writer.value().write(u"one\n").ok());
        // From here log() and wait_for_log read first.log directly rather than whatever the link
        // will lead to after the swap.
        log_path_ = first;
        ASSERT_TRUE(wait_for_log("one\r\n"));

        // Closed and opened again at every idle pass: never through the link.
        std::filesystem::remove(link);
        // The link is removed and made again, so any reopen through it would now reach other.log.
        std::filesystem::create_symlink(dir_ + "/other.log", link);
        ASSERT_TRUE(writer.value().write(u"two\n").ok());
        ASSERT_TRUE(wait_for_log("two\r\n"));
    }
    EXPECT_EQ(wait_exit(logger), 0);
    EXPECT_EQ(log(), bom + started + "one\r\ntwo\r\n" + stopped);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/other.log"));
}

// Row 2 is skipped, so the logger writes row 1 and holds row 3 back while waiting for it. One ring
// file is then cut to zero length. After that, touching its mapping would raise SIGBUS, and
// wait_exit would return 128 + SIGBUS. Instead, the logger must exit with 1, having saved row 1,
// the missing-row notice and row 3, but no stopped notice.
TEST_F(Files, ARingFileCutShortEndsTheLoggerWithTheRowsItTookSaved) {
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"the data ring cut to nothing", "Wmt_ZovLog_DataMMF_"},
        {"the header cut to nothing", "Wmt_ZovLog_HeaderMMF_"},
    };
    // Each case starts its own logger and ring, as instances 0x741 and 0x742.
    std::uint32_t instance = 0x740;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log_path_);
        auto writer = start_writer(++instance);
        ASSERT_TRUE(writer.ok()) << writer.error().text();
        const pid_t logger = *writer.value().logger_pid();
        ASSERT_TRUE(writer.value().write_numbered(1, u"one\n").ok());
        ASSERT_TRUE(writer.value().write_numbered(3, u"three, held back for row 2\n").ok());
        ASSERT_TRUE(wait_for_log("one\r\n"));

        // The file name is the case's prefix followed by the ring identifier that the writer
        // reports.
        ASSERT_EQ(::truncate((trace_dir_ + "/" + c.file + writer.value().ring_id()).c_str(), 0), 0);
        const auto after = writer.value().write_numbered(4, u"four\n");
        EXPECT_FALSE(after.ok()) << "the writer learns that its row went nowhere";

        EXPECT_EQ(wait_exit(logger), 1) << "ended, not killed by SIGBUS";
        EXPECT_EQ(log(), bom + started + "one\r\n" + missing(1) + "three, held back for row 2\r\n")
            << "the rows taken from the ring are saved";
    }
}

}  // namespace

// The logger program's start, its window, its writers' ends and its quit:
// real processes, a real trace folder and real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "platform/filelock/file_lock.h"
#include "platform/process/process.h"
#include "tests/tracyard/logger/logger_fixture.h"
#include "tracyard/ring/ring_files.h"
#include "tracyard/ring/ring_layout.h"
#include "tracyard/ring/trace_folder.h"
#include "tracyard/writer/logger_link.h"

namespace {

using namespace std::chrono_literals;
using Lifecycle = LoggerFixture;

// Plays a writer's part by hand: it holds the instance lock, spawns the logger with an identifier,
// and sends the log path to the logger's window socket. lock_ keeps the logger alive until it is
// reset or the fixture ends.
class LoggerByHand : public LoggerFixture {
protected:
    // The trace folder and a lock held for `instance`, as a writer would
    // have them before it starts the logger.
    void hold_lock(const std::string& instance_name) {
        // The lock file is created inside the trace folder, so the folder must exist first. A
        // failing ASSERT here returns only from this helper.
        ASSERT_TRUE(tracyard::trace_folder().ok());
        auto lock = platform::held_file_lock::acquire(trace_dir_ + "/Wmt_ZovLog_InstanceLock_" + instance_name);
        ASSERT_TRUE(lock.ok()) << lock.error().text();
        // Moved into lock_ so the lock outlives this helper.
        lock_.emplace(std::move(lock.value()));
    }

    pid_t start_logger(const std::string& id) {
        const auto pid = platform::spawn({TRACYARD_PATH, id});
        EXPECT_TRUE(pid.ok());
        // On a failed spawn this returns 0 after recording the failed expectation.
        return pid.ok() ? pid.value() : 0;
    }

    std::int32_t send_path(const std::string& id, const std::string& path) {
        // Connects to the window socket named after the identifier and sends the path, waiting up
        // to 30 s. As these tests use it, 1 means taken and 0 means refused. The helper returns -1
        // when no answer came.
        const auto answer = tracyard::send_log_path(trace_dir_ + "/Wmt_ZovLog_HiddenWindow_" + id, path, 30s);
        EXPECT_TRUE(answer.ok()) << answer.error().text();
        return answer.ok() ? answer.value() : -1;
    }

    std::optional<platform::held_file_lock> lock_;
};

// The identifier is typed "1a2B". The ring objects keep that spelling, while the lock the logger
// watches is named "1A2B". The header is 256 bytes, with a nonzero first word and zeros after it.
// The data file is 1,048,576 bytes.
TEST_F(LoggerByHand, NamesTheObjectsWithTheIdentifierAsTypedAndItsLockInUpperCase) {
    hold_lock("1A2B");
    const pid_t logger = start_logger("1a2B");
    ASSERT_EQ(send_path("1a2B", log_path_), 1);

    const std::string header = read_whole_file(trace_dir_ + "/Wmt_ZovLog_HeaderMMF_1a2B");
    ASSERT_EQ(header.size(), 256u);
    EXPECT_EQ(header.substr(0, 4), std::string("\x00\x00\x10\x00", 4)) << "ring_size 1,048,576";
    EXPECT_EQ(header.substr(4), std::string(252, '\0'));
    EXPECT_EQ(std::filesystem::file_size(trace_dir_ + "/Wmt_ZovLog_DataMMF_1a2B"), 1048576u);
    for (const char* event : {"/Wmt_ZovLog_SavingLock_1a2B", "/Wmt_ZovLog_SavedLock_1a2B"})
        EXPECT_EQ(read_whole_file(trace_dir_ + event), std::string("\x01\x00\x00\x00", 4)) << "signalled";

    lock_.reset();  // the writer ends: the logger watched lock 1A2B
    EXPECT_EQ(wait_exit(logger), 0);
    EXPECT_EQ(log(), bom + started + stopped);
}

// Each identifier fails the all-hexadecimal check: one has a prefix, one a trailing space, one a
// sign. SetUp only sets ZOV_TRACE_DIR, so the folder's absence shows that the logger made nothing.
TEST_F(Lifecycle, AnIdentifierThatIsNotAllHexadecimalEndsTheProgramCreatingNothing) {
    for (const char* id : {"0x12", "12 ", "-1"}) {
        SCOPED_TRACE(id);
        const auto pid = platform::spawn({TRACYARD_PATH, id});
        ASSERT_TRUE(pid.ok());
        EXPECT_EQ(wait_exit(pid.value()), 1);
        EXPECT_FALSE(std::filesystem::exists(trace_dir_));
    }
}

// No lock is held at all. The logger exits with 0 without opening a log, and removes everything it
// put in the trace folder.
TEST_F(LoggerByHand, WithoutItsWritersLockTheProgramEndsAtItsFirstIdlePass) {
    const pid_t logger = start_logger("ABC");
    EXPECT_EQ(wait_exit(logger), 0);
    EXPECT_FALSE(std::filesystem::exists(log_path_));
    EXPECT_EQ(trace_files(), std::vector<std::string>{}) << "ring files and window removed";
}

// The identifier C1 maps to the lock 00C1. The logger takes only the first path that fits. A path
// refused for length does not count as that first path, and any path after the accepted one is
// refused.
TEST_F(LoggerByHand, OnlyTheFirstPathThatFitsIsTaken) {
    hold_lock("00C1");
    const pid_t logger = start_logger("C1");
    // Pads the path to exactly 260 characters. For example, if dir_ is 40 characters long, there
    // are 219 x's, and 40 + 1 + 219 = 260.
    const std::string too_long = dir_ + "/" + std::string(260 - dir_.size() - 1, 'x');
    ASSERT_EQ(too_long.size(), 260u);
    const std::string other = dir_ + "/other.txt";

    EXPECT_EQ(send_path("C1", too_long), 0) << "refused, not cut to another file's name";
    EXPECT_EQ(send_path("C1", log_path_), 1);
    EXPECT_EQ(send_path("C1", other), 0);

    lock_.reset();
    EXPECT_EQ(wait_exit(logger), 0);
    EXPECT_EQ(log(), bom + started + stopped);
    EXPECT_FALSE(std::filesystem::exists(too_long));
    EXPECT_FALSE(std::filesystem::exists(other));
}

// A 300-character name is refused, so start fails. The folder is still there, since
// directory_iterator needs it, but the logger has left nothing in it.
TEST_F(Lifecycle, AWriterWhosePathIsRefusedFailsAndTheLoggerEnds) {
    log_path_ = dir_ + "/" + std::string(300, 'x');
    const auto writer = start_writer(0xD2);
    ASSERT_FALSE(writer.ok());
    EXPECT_EQ(trace_files(), std::vector<std::string>{}) << "the logger has ended and cleaned up";
}

// The path is taken, so start succeeds, but opening it fails. The logger exits with 1 and does not
// create the missing folder.
TEST_F(Lifecycle, AnUnopenableLogPathEndsTheProgramWritingNothing) {
    log_path_ = dir_ + "/no-such-folder/log.txt";
    auto writer = start_writer(0xD1);
    ASSERT_TRUE(writer.ok()) << writer.error().text();
    EXPECT_EQ(wait_exit(*writer.value().logger_pid()), 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/no-such-folder"));
}

// A second writer joins the same ring as instance 0xB2. The logger must keep running after the
// first writer ends, and exit with 0 only once the second has ended too.
TEST_F(Lifecycle, TwoWriterInstancesKeepTheLoggerAliveUntilBothEnd) {
    auto first = start_writer(0xA1);
    ASSERT_TRUE(first.ok()) << first.error().text();
    const pid_t logger = *first.value().logger_pid();
    std::optional<tracyard::trace_writer> second;
    {
        auto joined = tracyard::trace_writer::join(first.value().ring_id(), 0xB2, log_path_);
        ASSERT_TRUE(joined.ok()) << joined.error().text();
        second.emplace(std::move(joined.value()));
    }
    // The logger learns of an instance from its first row.
    ASSERT_TRUE(second->write(u"from the second\n").ok());
    ASSERT_TRUE(wait_for_log("from the second\r\n"));

    // Assigning an error destroys the writer held in the result, which releases its instance lock.
    first = platform::sys_error{};  // the first writer ends
    ASSERT_TRUE(second->write(u"after the first ended\n").ok());
    EXPECT_TRUE(wait_for_log("after the first ended\r\n"));
    second.reset();

    EXPECT_EQ(wait_exit(logger), 0);
    EXPECT_EQ(log(), bom + started + "from the second\r\nafter the first ended\r\n" + stopped);
}

// A separate writer program joins as instance B2 and is then killed with SIGKILL, so none of its
// own cleanup runs. Its lock is still released when it dies, and the logger must treat that as the
// writer ending.
TEST_F(Lifecycle, AWriterKilledWithSigkillCountsAsEnded) {
    auto first = start_writer(0xA1);
    ASSERT_TRUE(first.ok()) << first.error().text();
    const pid_t logger = *first.value().logger_pid();

    // A command-line writer joins and is fed through a FIFO, so that it is
    // alive, holding its lock, when it is killed.
    const std::string fifo = dir_ + "/rows";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto killed = platform::spawn(
        {TRACYARD_WRITE_PATH, "--join", first.value().ring_id(), "--instance", "B2", "--input", fifo, log_path_});
    ASSERT_TRUE(killed.ok());
    int feed = -1;
    eventually([&] {
        // The non-blocking open is retried by eventually until the writer opens the FIFO for
        // reading. The result of eventually is not used; feed is checked right after instead.
        feed = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO until the writer reads
        return feed >= 0;
    });
    ASSERT_GE(feed, 0);
    const std::string line = "from the killed writer\n";
    // The line is far shorter than a pipe's buffer, so one non-blocking write takes it whole.
    ASSERT_EQ(::write(feed, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ASSERT_TRUE(wait_for_log("from the killed writer\r\n"));

    // The first writer ends first, so the killed writer is the only one left keeping the logger
    // alive.
    first = platform::sys_error{};
    ::kill(killed.value(), SIGKILL);
    // wait_exit reports a signalled child as 128 plus the signal number.
    EXPECT_EQ(wait_exit(killed.value()), 128 + SIGKILL);
    ::close(feed);

    EXPECT_EQ(wait_exit(logger), 0);
    EXPECT_EQ(log(), bom + started + "from the killed writer\r\n" + stopped);
}

// For each quit signal, the logger exits with 0. Row 3, held back for the gap, is still saved
// after the missing-row notice, but no stopped notice is written and the window file is removed.
// Instance 0xE1 is used again on each pass, after the previous writer and logger have ended.
TEST_F(Lifecycle, AQuitSignalEndsTheLoggerWithoutTheStoppedNotice) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(log_path_);
        auto writer = start_writer(0xE1);
        ASSERT_TRUE(writer.ok()) << writer.error().text();
        const pid_t logger = *writer.value().logger_pid();
        ASSERT_TRUE(writer.value().write_numbered(1, u"kept\n").ok());
        ASSERT_TRUE(writer.value().write_numbered(3, u"held back\n").ok());
        // The log is written once the ring is empty: row 3 is held by then.
        ASSERT_TRUE(wait_for_log("kept\r\n"));

        ::kill(logger, signal);
        EXPECT_EQ(wait_exit(logger), 0);
        EXPECT_EQ(log(), bom + started + "kept\r\n" + missing(1) + "held back\r\n")
            << "rows taken from the ring are not lost";
        EXPECT_FALSE(std::filesystem::exists(trace_dir_ + "/Wmt_ZovLog_HiddenWindow_" + writer.value().ring_id()));
    }
}

// Each case writes a good row 1 and holds row 3 back, then publishes one bad row straight into the
// ring. A length of 0 leaves the logger waiting until its writer ends, and it then exits with 0
// and writes the stopped notice. The other lengths end it with 1 and no stopped notice.
TEST_F(Lifecycle, BadRowsNeverCrashOrHangTheLogger) {
    const struct {
        const char* name;
        std::uint32_t length;  // of a row reserved after a good one
        int status;            // the logger's, once its writer has ended
        bool stopped_notice;
    } cases[] = {
        {"length 0 for ever", 0, 0, true},
        {"length 6", 6, 1, false},
        {"odd length", 13, 1, false},
        {"length 2,000,000", 2000000, 1, false},
    };
    std::uint32_t instance = 0xF0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log_path_);
        auto writer = start_writer(++instance);
        ASSERT_TRUE(writer.ok()) << writer.error().text();
        const pid_t logger = *writer.value().logger_pid();
        ASSERT_TRUE(writer.value().write_numbered(1, u"good\n").ok());
        ASSERT_TRUE(writer.value().write_numbered(3, u"held back\n").ok());
        ASSERT_TRUE(wait_for_log("good\r\n"));

        // Reserve 16 bytes and publish the bad length, as a broken writer would.
        auto ring = tracyard::ring_files::open(trace_dir_, writer.value().ring_id());
        ASSERT_TRUE(ring.ok()) << ring.error().text();
        // Treats the header's write-offset word as an atomic. fetch_add(16) claims 16 bytes the
        // way a writer would, and returns the offset where the row starts.
        const auto write = tracyard::word_at(ring.value().header(), tracyard::write_offset_offset);
        const std::uint32_t at = write.fetch_add(16);
        // Only the length word at the row's start is set; the other 12 reserved bytes are left as
        // they were.
        tracyard::word_at(ring.value().ring(), at).store(c.length);

        // Ending the writer lets the length-0 case end; the other cases have exited with 1 on
        // their own.
        writer = platform::sys_error{};
        EXPECT_EQ(wait_exit(logger), c.status);
        // Row 3, held back for the gap, is out of the ring: it is kept either way.
        EXPECT_EQ(log(), bom + started + "good\r\n" + missing(1) + "held back\r\n" + (c.stopped_notice ? stopped : ""));
    }
}

// SIGKILL leaves the logger's socket file in place with nobody listening. Each row is 200 UTF-16
// units, so 400 bytes. 20,000 rows make at least 8,000,000 bytes, against a ring of 1,048,576. The
// writer must therefore hit a full ring, find no logger, and fail with EPIPE.
TEST_F(Lifecycle, AWriterWaitingForRoomFailsOnceTheLoggerIsGone) {
    auto writer = start_writer(0xF9);
    ASSERT_TRUE(writer.ok()) << writer.error().text();
    const pid_t logger = *writer.value().logger_pid();
    ::kill(logger, SIGKILL);  // leaves its socket file behind, nobody listening
    ASSERT_EQ(wait_exit(logger), 128 + SIGKILL);

    // Far more than the ring holds: the writer must give up, not wait for ever.
    const std::u16string line(200, u'x');
    platform::result<void> written;
    // Stops at the first failed write, or after 20,000 rows.
    for (int row = 0; row < 20000 && written.ok(); ++row)
        written = writer.value().write(line);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().code, EPIPE);
}

}  // namespace

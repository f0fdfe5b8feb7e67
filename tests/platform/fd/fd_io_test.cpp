/*
 * Tests the fd_io helpers over a real pipe. write_all runs on a second thread while read_to_end or
 * read_at_most drains the read end on the test thread, so the data must cross in many pieces. The
 * reader sees end of file only because the writer closes its end once it is done. Errors are
 * checked both for their errno code and for a call label made from the syscall name and the name
 * passed in.
 */
#include "platform/fd/fd_io.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/fd/unique_fd.h"

namespace {

struct pipe_ends {
    platform::unique_fd read;
    platform::unique_fd write;
};

// Element 0 of the pair from pipe() is the read end and element 1 the write end; both go into
// unique_fd, so both close when the pipe_ends is destroyed.
pipe_ends make_pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    return {platform::unique_fd(fds[0]), platform::unique_fd(fds[1])};
}

// A pipe takes 64 KiB at a time, so these sizes force short writes and
// reads in many pieces; the size hints are below, at and above the content.
TEST(FdIo, WholeContentCrossesAPipeWhateverTheHint) {
    const struct {
        const char* name;
        std::size_t size;
        std::size_t hint;
    } cases[] = {
        {"empty", 0, 0},
        {"small, no hint", 10, 0},
        {"hint too small", 300000, 1000},
        {"hint exact", 300000, 300000},
        {"hint too large", 5000, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string sent(c.size, '\0');
        // The pattern varies from byte to byte and starts with a zero byte, so a dropped, repeated
        // or reordered piece would not compare equal.
        for (std::size_t i = 0; i < sent.size(); ++i)
            sent[i] = static_cast<char>(i * 7 + i / 251);
        pipe_ends p = make_pipe();
        std::thread writer([&] {
            EXPECT_TRUE(platform::write_all(p.write.get(), sent, "pipe").ok());
            // The write end is closed here rather than at the end of the scope because p outlives
            // the thread; without this, read_to_end would wait for end of file forever.
            p.write.reset();
        });
        const auto got = platform::read_to_end(p.read.get(), "pipe", c.hint);
        // The join comes before any ASSERT, because a failing ASSERT returns from the test while
        // the thread still refers to p and sent.
        writer.join();
        ASSERT_TRUE(got.ok()) << got.error().text();
        EXPECT_EQ(got.value(), sent);
    }
}

TEST(FdIo, ReadingAtMostALimitStopsAtItWhateverFollows) {
    const struct {
        const char* name;
        std::size_t size;  // sent through a pipe
        std::size_t limit;
        bool fits;
    } cases[] = {
        {"empty", 0, 0, true},
        {"exactly the limit", 300000, 300000, true},
        {"below the limit", 5000, 100000, true},
        {"one byte more", 4097, 4096, false},
        {"far more", 1000000, 10000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sent(c.size, 'x');
        pipe_ends p = make_pipe();
        std::thread writer([&] {
            (void)platform::write_all(p.write.get(), sent, "pipe");  // fails once the reader gives up
            p.write.reset();
        });
        ::signal(SIGPIPE, SIG_IGN);
        auto got = platform::read_at_most(p.read.get(), "pipe", c.limit);
        // Closing the read end at once wakes a writer blocked on a full pipe; without it, the join
        // would hang in the "far more" case.
        p.read.reset();
        writer.join();
        if (c.fits) {
            ASSERT_TRUE(got.ok()) << got.error().text();
            EXPECT_EQ(got.value(), sent);
        } else {
            // With 4097 bytes against a limit of 4096 the read fails with EFBIG, while exactly
            // 300000 against 300000 succeeds, so a limit equal to the size still fits.
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.error().code, EFBIG);
        }
    }
}

TEST(FdIo, ErrorsNameTheCallAndTheFile) {
    pipe_ends p = make_pipe();
    const auto read = platform::read_to_end(p.write.get(), "the/file");  // write end: not readable
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().call, "read(the/file)");

    ::signal(SIGPIPE, SIG_IGN);  // so a write without a reader fails with EPIPE
    // The read end is now closed, so the next write has no reader.
    p.read.reset();
    const auto written = platform::write_all(p.write.get(), "x", "the/pipe");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().call, "write(the/pipe)");
}

}  // namespace

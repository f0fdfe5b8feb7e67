/*
 * Tests platform::seqpacket_listener and seqpacket_connection on a Unix-domain socket path in a
 * temp folder. A client that finds the name can connect at once. The socket is mode 0600 whatever
 * the umask. A stale socket file is replaced, but any other file is left as it is. The name goes
 * away with the listener.
 */
#include "platform/seqpacket/seqpacket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "tests/support/read_whole_file.h"
#include "tests/support/temp_folder.h"

namespace {

class Seqpacket : public ::testing::Test {
protected:
    // lstat checks the name itself without following a link.
    bool name_exists() const {
        struct stat st {};
        return ::lstat(path_.c_str(), &st) == 0;
    }

    temp_folder folder_{"seqpacket"};
    const std::string path_ = folder_.path() + "/window";
};

// A client that waits for the name to appear and then connects once must
// never be refused: the name shows only a socket that already listens.
TEST_F(Seqpacket, AClientThatFindsTheNameCanConnect) {
    // Repeated 200 times because the window between binding and listening is narrow.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Lets the client leave its spin when bind failed; otherwise join would wait forever.
        std::atomic<bool> stop{false};
        std::optional<int> refused;
        std::thread client([&] {
            while (!name_exists() && !stop)
                ;  // spins, to look between any two steps of the bind
            if (stop)
                return;
            // One attempt only; any error code is kept for the check below.
            const auto connection = platform::seqpacket_connection::connect(path_);
            if (!connection.ok())
                refused = connection.error().code;
        });
        {
            const auto listener = platform::seqpacket_listener::bind(path_);
            stop = !listener.ok();
            // The thread is joined before the asserts, so a failing ASSERT never returns with it
            // still running.
            client.join();
            ASSERT_TRUE(listener.ok()) << listener.error().text();
            ASSERT_FALSE(refused) << std::strerror(*refused);
        }
        // The listener's scope has ended, so its destruction must have removed the name.
        ASSERT_FALSE(name_exists()) << "removed with the listener";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 0) << "nothing left behind";
}

TEST_F(Seqpacket, OnlyThisUserMayConnectWhateverTheUmask) {
    // With umask 0 a plain bind would leave the socket open to everyone, so a 0600 result shows
    // the listener sets the mode itself. The umask is process-wide, so it is restored at once.
    const mode_t saved = ::umask(0);
    const auto listener = platform::seqpacket_listener::bind(path_);
    ::umask(saved);
    ASSERT_TRUE(listener.ok()) << listener.error().text();
    struct stat st {};
    ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Seqpacket, ReplacesAStaleSocketButNothingElse) {
    {
        // A socket file whose process has gone: bound, never removed.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        // A raw bind creates the socket file; closing the fd leaves the file with nothing
        // listening on it.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path_.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    {
        // The ping exchange that follows proves the new listener really replaced the stale file.
        auto listener = platform::seqpacket_listener::bind(path_);
        ASSERT_TRUE(listener.ok()) << listener.error().text();
        auto client = platform::seqpacket_connection::connect(path_);
        ASSERT_TRUE(client.ok()) << client.error().text();
        ASSERT_TRUE(client.value().send("ping").ok());
        const auto accepted = listener.value().accept();
        ASSERT_TRUE(accepted.ok() && accepted.value());
        const auto packet = accepted.value()->receive(16, platform::seqpacket_connection::blocking::wait);
        ASSERT_TRUE(packet.ok() && packet.value());
        EXPECT_EQ(*packet.value(), "ping");
    }

    // The listener from the block above has already removed its name, so a regular file can be
    // planted in its place; bind must fail and leave its content intact.
    std::ofstream(path_) << "not a socket";
    const auto refused = platform::seqpacket_listener::bind(path_);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(read_whole_file(path_), "not a socket");
}

}  // namespace

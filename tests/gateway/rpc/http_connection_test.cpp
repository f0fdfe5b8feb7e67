/*
 * Checks how http_connection frames responses: it reads a head, then as many body bytes as
 * Content-Length announces, and stops at the most bytes asked for. one_answer_peer plays the
 * server: a loopback listener whose thread accepts one connection, writes fixed bytes and closes
 * it. Each case connects a fresh client and reads its expected responses in turn.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/http_connection.h"

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fd/fd_io.h"
#include "platform/fd/unique_fd.h"
#include "tests/support/loopback_listener.h"

namespace {

// A peer on a free port of 127.0.0.1 that takes one connection, sends
// `bytes` and closes it.
class one_answer_peer {
public:
    explicit one_answer_peer(std::string bytes) {
        // The thread starts only after listener_ is made, since members are initialized before the
        // constructor body runs.
        thread_ = std::thread([this, bytes = std::move(bytes)] {
            const platform::unique_fd connection(::accept4(listener_.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.valid())
                (void)platform::write_all(connection.get(), bytes, "test peer");
        });
    }
    // The thread waits in accept, so each peer must see a connection before it is destroyed, or
    // this join does not return.
    ~one_answer_peer() { thread_.join(); }

    int port() const { return listener_.port; }

private:
    const loopback_listener listener_ = listen_on_loopback();
    std::thread thread_;
};

TEST(HttpConnection, ReadsEachResponseByTheLengthItsHeadAnnounces) {
    const std::string ok3 = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc";
    // A Content-Length field matches in any case with blanks trimmed, and bytes past its length
    // are dropped. Without the field only the head is returned. A body cut short, or a length too
    // large to hold, returns what came. A head that never ends, or that ends past the most, gives
    // an empty string, as does a read once the peer has closed.
    const struct {
        const char* name;
        std::string sent;
        size_t most;
        std::vector<std::string> responses;  // read one after the other
    } cases[] = {
        {"two responses in a row",
         ok3 + "HTTP/1.1 204 No Content\r\n\r\n",
         SIZE_MAX,
         {ok3, "HTTP/1.1 204 No Content\r\n\r\n", ""}},
        {"field name in any case, blanks around the value",
         "HTTP/1.1 200 OK\r\ncontent-LENGTH:  2 \r\n\r\nxyz",
         SIZE_MAX,
         {"HTTP/1.1 200 OK\r\ncontent-LENGTH:  2 \r\n\r\nxy"}},
        {"no length: the head alone",
         "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nrest",
         SIZE_MAX,
         {"HTTP/1.1 200 OK\r\nServer: x\r\n\r\n"}},
        {"ended within the body: what came",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
         SIZE_MAX,
         {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}},
        {"a length too large to hold",
         "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nab",
         SIZE_MAX,
         {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nab"}},
        {"ended within the head: nothing", "HTTP/1.1 200 OK\r\nContent-Le", SIZE_MAX, {""}},
        {"a body cut at the most asked for", ok3, ok3.size() - 2, {ok3.substr(0, ok3.size() - 2)}},
        {"a head longer than the most asked for: nothing", ok3, 10, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        one_answer_peer peer(c.sent);
        http_connection client("127.0.0.1", peer.port(), 20);
        ASSERT_TRUE(client.connected());
        for (const std::string& expected : c.responses)
            EXPECT_EQ(client.read_response(c.most), expected);
    }
}

TEST(HttpConnection, NothingListeningOrNoAddressIsNotConnected) {
    // A port taken and let go: nothing listens there.
    int port = 0;
    {
        one_answer_peer peer("");
        port = peer.port();
        http_connection taker("127.0.0.1", port, 20);  // lets the peer end
    }
    // Both a refused connection and an address that cannot be parsed leave connected() false.
    EXPECT_FALSE(http_connection("127.0.0.1", port, 20).connected());
    EXPECT_FALSE(http_connection("not an address", port, 20).connected());
}

}  // namespace

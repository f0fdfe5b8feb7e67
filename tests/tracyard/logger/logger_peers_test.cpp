// Peers of the logger's window that misbehave: none of them may stop the
// logger from draining its ring, answering writers and ending.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

#include "platform/seqpacket/seqpacket.h"
#include "tests/tracyard/logger/logger_fixture.h"
#include "tracyard/ring/copy_data.h"

namespace {

using namespace std::chrono_literals;
using platform::seqpacket_connection;
using Peers = LoggerFixture;

// Each case sets up a new logger, with the writer at instances 0x601, 0x603 and so on, plus one
// more for the second writer. A peer then misbehaves on the logger's window socket. The logger
// must still drain a row, answer a second writer's join, and exit with 0 once its writers have
// ended. kept holds each peer's connections open for the rest of its case.
TEST_F(Peers, NoPeerStopsTheLoggerFromDrainingAndAnswering) {
    std::vector<seqpacket_connection> kept;  // connections a case leaves open
    const struct {
        const char* name;
        std::function<void(const std::string& window)> act;
    } cases[] = {
        {"sends copy-data packets and never reads the answers",
         [&](const std::string& window) {
             auto peer = seqpacket_connection::connect(window);
             ASSERT_TRUE(peer.ok()) << peer.error().text();
             // Until the logger drops the connection, or nothing has gone
             // through for a while (a logger stuck sending reads no more).
             const std::string packet = tracyard::encode_copy_data(u"/tmp/other.log");
             // Only EAGAIN refusals are counted, and they are counted in total rather than in a
             // row, with 1 ms between them. Successful sends do not count. Any other error means
             // the logger dropped the connection, and it ends the loop.
             for (int refused = 0; refused < 500;) {
                 const auto sent = peer.value().send(packet, seqpacket_connection::blocking::dont_wait);
                 if (!sent.ok() && sent.error().code != EAGAIN)
                     break;
                 if (!sent.ok()) {
                     ++refused;
                     std::this_thread::sleep_for(1ms);
                 }
             }
             kept.push_back(std::move(peer.value()));  // still open, still not reading
         }},
        {"leaves many connections open and idle",
         [&](const std::string& window) {
             for (int i = 0; i < 200; ++i) {
                 auto peer = seqpacket_connection::connect(window);
                 ASSERT_TRUE(peer.ok()) << peer.error().text();
                 kept.push_back(std::move(peer.value()));
             }
         }},
        {"sends a packet far longer than any path",
         [&](const std::string& window) {
             auto peer = seqpacket_connection::connect(window);
             ASSERT_TRUE(peer.ok()) << peer.error().text();
             // A single packet of 100,000 bytes, far beyond the path lengths the logger accepts.
             ASSERT_TRUE(peer.value().send(std::string(100000, 'x')).ok());
             kept.push_back(std::move(peer.value()));
         }},
        {"sends a packet too short for the tag",
         [&](const std::string& window) {
             auto peer = seqpacket_connection::connect(window);
             ASSERT_TRUE(peer.ok()) << peer.error().text();
             // One byte, shorter than the tag that encode_copy_data puts at a packet's start.
             ASSERT_TRUE(peer.value().send("x").ok());
             kept.push_back(std::move(peer.value()));
         }},
    };
    std::uint32_t instance = 0x600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log_path_);
        // Closes the previous case's connections before the next logger starts.
        kept.clear();
        auto writer = start_writer(++instance);
        ASSERT_TRUE(writer.ok()) << writer.error().text();
        const pid_t logger = *writer.value().logger_pid();
        const std::string window = trace_dir_ + "/Wmt_ZovLog_HiddenWindow_" + writer.value().ring_id();

        c.act(window);

        ASSERT_TRUE(writer.value().write(u"after the peer\n").ok());
        ASSERT_TRUE(wait_for_log("after the peer\r\n")) << "rows still drain";
        {
            // join sends its log path as copy-data through the same window and needs an answer, so
            // its success shows the peer has not blocked the logger's replies.
            auto second = tracyard::trace_writer::join(writer.value().ring_id(), ++instance, log_path_);
            ASSERT_TRUE(second.ok()) << "a writer's copy-data is still answered: " << second.error().text();
            ASSERT_TRUE(second.value().write(u"from a second writer\n").ok());
        }
        // The second writer ended when its block closed; ending this one leaves the logger without
        // writers.
        writer = platform::sys_error{};
        EXPECT_EQ(wait_exit(logger), 0) << "the logger still ends with its writers";
        EXPECT_EQ(log(), bom + started + "after the peer\r\nfrom a second writer\r\n" + stopped);
    }
}

}  // namespace
